#!/usr/bin/python3
"""Compares every export of quillet-dump --json with python3-pefile.

Usage: crosscheck-exports.py QUILLET_DUMP FILE_OR_DIR...

For every PE file (in a folder: the *.dll files, symbolic links followed;
a folder named "corpus" gives all its files) compares each exported function:
its ordinal, its name or none (exported by ordinal alone), its RVA and its
forwarder text. Prints each difference, per file the counts, and a summary of
functions, ordinal-only exports and forwarders; exits 1 when any file differs.
Needs the Debian package python3-pefile.
"""
import json
import os
import subprocess
import sys

import pefile


def files_of(args):
    for a in args:
        if os.path.isdir(a):
            every = os.path.basename(os.path.normpath(a)) == "corpus"
            for root, _, names in os.walk(a):
                for n in sorted(names):
                    p = os.path.join(root, n)
                    if (every or n.lower().endswith(".dll")) and os.path.isfile(p):
                        yield p
        elif os.path.isfile(a):
            yield a


def ours_of(dump):
    """ordinal -> (name bytes or None, rva, forwarder bytes or None)."""
    out = {}
    for f in (dump["exports"] or {}).get("functions", []):
        name = f["name"].encode("utf-8", "surrogateescape") if f["name"] is not None else None
        fwd = f["forwarder"].encode("utf-8", "surrogateescape") if f["forwarder"] is not None else None
        out[f["ordinal"]] = (name, f["rva"], fwd)
    return out


def theirs_of(pe):
    exp = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    out = {}
    if exp is None:
        return out, 0
    repeated = 0
    for s in exp.symbols:
        if s.ordinal in out:
            repeated += 1  # several names for one function: we keep one (the last)
        out[s.ordinal] = (s.name, s.address, s.forwarder)
    return out, repeated


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    dump_tool = sys.argv[1]
    paths = list(dict.fromkeys(files_of(sys.argv[2:])))
    dumps = []
    for i in range(0, len(paths), 200):
        chunk = paths[i:i + 200]
        run = subprocess.run([dump_tool, "--json", "--"] + chunk, stdout=subprocess.PIPE, check=False)
        lines = run.stdout.decode("utf-8", "surrogateescape").splitlines()
        if len(lines) != len(chunk):
            sys.exit("expected %d lines, got %d" % (len(chunk), len(lines)))
        dumps += [json.loads(line) for line in lines]
    files = with_exports = differing = 0
    total = ordinal_only = forwarders = 0
    for path, dump in zip(paths, dumps):
        if dump["status"] != "pe":
            continue
        try:
            # pefile stops at 8192 names by default (libgnat has 14,242).
            pe = pefile.PE(path, fast_load=True, max_symbol_exports=1 << 20)
            pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]])
        except pefile.PEFormatError as e:
            print("%s: pefile refuses it (%s)" % (path, e))
            continue
        files += 1
        ours = ours_of(dump)
        theirs, repeated = theirs_of(pe)
        if ours:
            with_exports += 1
        total += len(ours)
        ordinal_only += sum(1 for v in ours.values() if v[0] is None)
        forwarders += sum(1 for v in ours.values() if v[2] is not None)
        diffs = []
        for o in sorted(set(ours) | set(theirs)):
            a, b = ours.get(o), theirs.get(o)
            if a != b:
                diffs.append("ordinal %d: quillet %r, pefile %r" % (o, a, b))
        if diffs:
            differing += 1
            print("%s: %d functions (quillet), %d (pefile), %d differ%s" %
                  (path, len(ours), len(theirs), len(diffs),
                   ", pefile lists %d names for ordinals named already" % repeated if repeated else ""))
            for d in diffs[:8]:
                print("   ", d if len(d) < 300 else d[:300] + " ...")
        elif ours and os.environ.get("VERBOSE"):
            print("%s: %d functions, %d by ordinal alone, %d forwarders" %
                  (path, len(ours), sum(1 for v in ours.values() if v[0] is None),
                   sum(1 for v in ours.values() if v[2] is not None)))
    print("%d PE files (%d with exports): %d functions, %d by ordinal alone, %d forwarders; "
          "%d files agree on every export, %d differ" %
          (files, with_exports, total, ordinal_only, forwarders, files - differing, differing))
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
