#!/usr/bin/env bash
# The digest worker and the viewer's tests (loads racing their digests,
# closing during a digest) once more under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-tsan"
# Only what the runs below use: the three test programs and the dump they run.
"$root/scripts/build.sh" "$build" -DQUILLET_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  --target digest_tests ui_tests cli_tests quillet-dump sample_pe >"$build.log" 2>&1 ||
  { tail -n 60 "$build.log"; echo "tsan: the build failed (whole log in $build.log)" >&2; exit 1; }
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 QT_QPA_PLATFORM=offscreen \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -R '^(Md5|Table/Md5|MainDlg|DropTest|MemoryDlg|PageTest|SectionPageTest|JsonDump.ManyFilesInOrderWithWorkers)'
