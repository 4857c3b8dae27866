# Sourced by the benchmark scripts: commands timed side by side in one run.
#   side_by_side ROUNDS NAME1 'COMMAND1' NAME2 'COMMAND2' ...
# runs every command once per round, in turn (1 2 3 1 2 3 ...), after one
# warm-up round, each under /usr/bin/time (the kernel's accounting of the
# whole process), and prints per command the median wall time, CPU time
# (user + system) and peak resident memory, and the ratios of wall and CPU
# time to the first command's, medians of the ratios round by round (so that
# a machine whose speed drifts still compares fairly). Commands are strings
# run by bash; their output goes to /dev/null.
side_by_side() {
  local rounds=$1
  shift
  local -a names=() commands=()
  while [ $# -gt 0 ]; do
    names+=("$1")
    commands+=("$2")
    shift 2
  done
  local dir
  dir=$(mktemp -d)
  local r i
  for ((r = 0; r <= rounds; r++)); do
    for i in "${!commands[@]}"; do
      /usr/bin/time -f '%e %U %S %M' -o "$dir/t" bash -c "${commands[$i]}" > /dev/null 2> "$dir/err" || {
        echo "bench: failed: ${commands[$i]}" >&2
        cat "$dir/err" >&2
      }
      [ "$r" -eq 0 ] || tail -n 1 "$dir/t" >> "$dir/$i"  # round 0 warms up
    done
  done
  python3 - "$dir" "${#commands[@]}" "${names[@]}" <<'EOF'
import statistics, sys
d, n, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
runs = []
for i in range(n):
    rows = [list(map(float, l.split())) for l in open(f"{d}/{i}")]
    runs.append([(w, u + s, m) for w, u, s, m in rows])
print(f"  {'':44} {'wall s':>8} {'cpu s':>8} {'peak MB':>8} {'wall ×':>7} {'cpu ×':>7}")
for i in range(n):
    wall = statistics.median(r[0] for r in runs[i])
    cpu = statistics.median(r[1] for r in runs[i])
    mem = statistics.median(r[2] for r in runs[i]) / 1024
    rw = statistics.median(a[0] / max(b[0], 1e-9) for a, b in zip(runs[i], runs[0]))
    rc = statistics.median(a[1] / max(b[1], 1e-9) for a, b in zip(runs[i], runs[0]))
    print(f"  {names[i]:44} {wall:8.2f} {cpu:8.2f} {mem:8.1f} {rw:7.2f} {rc:7.2f}")
EOF
  rm -rf "$dir"
}
