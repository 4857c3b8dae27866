#!/usr/bin/python3
"""Cross-checks the decoded resources of quillet-dump --json.

Usage: crosscheck-resources.py QUILLET_DUMP [FILE_OR_DIR...]

1. When the MinGW-w64 tools are installed (x86_64-w64-mingw32-windres,
   -windmc, -gcc), compiles a resource script with a STRINGTABLE, MENU,
   MENUEX, DIALOG, DIALOGEX, ACCELERATORS, a MESSAGETABLE made by windmc and
   RCDATA into a DLL, and checks every decoded value against the script;
   the messages again as 8-bit text (windmc -A).
   Without them says so and goes on.
2. For every PE file named (in a folder: its *.dll and *.exe files), compares each
   string table with python3-pefile's own reading of RT_STRING (strings of
   one block id, its languages merged in order as pefile merges them) and
   counts the string tables, strings, menus and their items, dialogs and
   their controls, accelerators and message tables, and any template that
   did not end whole. Exits 1 on any difference.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import pefile

KINDS = ["stringTables", "menus", "dialogs", "accelerators", "messageTables"]

MC = """MessageIdTypedef=DWORD
LanguageNames=(English=0x409:MSG00409)
MessageId=1
SymbolicName=MSG_HELLO
Language=English
Hello, %1.
.
MessageId=2
SymbolicName=MSG_BYE
Language=English
Goodbye.
Second line.
.
"""

RC = r"""#include "msgs.rc"
STRINGTABLE
BEGIN
  1 "One"
  2 "Two, with\ttab"
  17 "Seventeen"
END
1 MENU
BEGIN
  POPUP "&File"
  BEGIN
    MENUITEM "&Open...\tCtrl+O", 100
    MENUITEM SEPARATOR
    MENUITEM "E&xit", 101, GRAYED
  END
  MENUITEM "&Help", 102
END
2 MENUEX
BEGIN
  POPUP "&Edit", 200
  BEGIN
    MENUITEM "&Copy", 201
    MENUITEM "", 0, 0x800
    POPUP "&More", 202
    BEGIN
      MENUITEM "&Deep", 203, 0, 8
    END
  END
END
10 DIALOG 10, 20, 200, 100
STYLE 0x80C800C0
CAPTION "Plain dialog"
FONT 8, "MS Shell Dlg"
BEGIN
  DEFPUSHBUTTON "OK", 1, 10, 70, 50, 14
  EDITTEXT 1001, 10, 10, 100, 12
  LTEXT "Label", 1002, 10, 30, 60, 8
  LISTBOX 1003, 120, 10, 60, 40
  SCROLLBAR 1004, 10, 50, 100, 8
  COMBOBOX 1005, 120, 60, 60, 40, 2
  CONTROL "", 1006, "SysListView32", 0, 0, 0, 10, 10
END
11 DIALOGEX 0, 0, 180, 60
STYLE 0x80C800C8
CAPTION "Extended dialog"
FONT 9, "Segoe UI", 700, 1, 0x1
BEGIN
  PUSHBUTTON "Cancel", 2, 5, 40, 50, 14
  ICON 3, 1010, 5, 5, 20, 20
END
1 ACCELERATORS
BEGIN
  "O", 100, VIRTKEY, CONTROL
  0x74, 300, VIRTKEY, CONTROL, SHIFT, ALT
  "^C", 301
  "a", 302
  0x22, 303, VIRTKEY
END
5 RCDATA { "raw data", 1, 2, 3 }
"""

EXPECTED = {
    "stringTables": [
        {"resource": "STRING/1/1033", "end": "whole",
         "strings": [{"id": 1, "text": "One"}, {"id": 2, "text": "Two, with\ttab"}]},
        {"resource": "STRING/2/1033", "end": "whole", "strings": [{"id": 17, "text": "Seventeen"}]},
    ],
    "menus": [
        [(0, "&File", 0, True, False), (1, "&Open...\tCtrl+O", 100, False, False), (1, "", 0, False, True),
         (1, "E&xit", 101, False, False), (0, "&Help", 102, False, False)],
        [(0, "&Edit", 200, True, False), (1, "&Copy", 201, False, False), (1, "", 0, False, True),
         (1, "&More", 202, True, False), (2, "&Deep", 203, False, False)],
    ],
    "dialogs": [
        ("Plain dialog", "MS Shell Dlg", [("Button", "OK", 1), ("Edit", "", 1001), ("Static", "Label", 1002),
                                          ("ListBox", "", 1003), ("ScrollBar", "", 1004), ("ComboBox", "", 1005),
                                          ("SYSLISTVIEW32", "", 1006)]),
        ("Extended dialog", "Segoe UI", [("Button", "Cancel", 2), ("Static", 3, 1010)]),
    ],
    "accelerators": ["Ctrl+O", "Ctrl+Shift+Alt+F5", "Ctrl+C", "a", "PgDn"],
    "messageTables": [(1, "Hello, %1."), (2, "Goodbye.\nSecond line.")],
}


def dump(quillet, path):
    out = subprocess.run([quillet, "--json", path], capture_output=True, check=False).stdout
    return json.loads(out)


def check_mingw(quillet):
    tools = ["x86_64-w64-mingw32-windres", "x86_64-w64-mingw32-windmc", "x86_64-w64-mingw32-gcc"]
    if not all(shutil.which(t) for t in tools):
        print("mingw: skipped (x86_64-w64-mingw32-windres, -windmc or -gcc not installed)")
        return 0
    with tempfile.TemporaryDirectory() as d:
        for name, text in (("msgs.mc", MC), ("res.rc", RC),
                           ("d.c", "int __stdcall DllMainCRTStartup(void*a,unsigned b,void*c){return 1;}\n")):
            with open(os.path.join(d, name), "w", encoding="utf-8") as f:
                f.write(text)
        subprocess.run([tools[1], "msgs.mc"], cwd=d, check=True, capture_output=True)
        subprocess.run([tools[0], "res.rc", "-o", "res.o"], cwd=d, check=True)
        subprocess.run([tools[2], "-shared", "-nostdlib", "-e", "DllMainCRTStartup", "-o", "res.dll", "d.c", "res.o"],
                       cwd=d, check=True)
        r = dump(quillet, os.path.join(d, "res.dll"))["resources"]
        # The same messages as 8-bit text (windmc -A).
        os.mkdir(os.path.join(d, "ansi"))
        a = os.path.join(d, "ansi")
        shutil.copy(os.path.join(d, "msgs.mc"), a)
        with open(os.path.join(a, "r.rc"), "w", encoding="utf-8") as f:
            f.write('#include "msgs.rc"\n')
        subprocess.run([tools[1], "-A", "msgs.mc"], cwd=a, check=True, capture_output=True)
        subprocess.run([tools[0], "r.rc", "-o", "r.o"], cwd=a, check=True)
        subprocess.run([tools[2], "-shared", "-nostdlib", "-e", "DllMainCRTStartup", "-o", "r.dll", "../d.c", "r.o"],
                       cwd=a, check=True)
        ansi = dump(quillet, os.path.join(a, "r.dll"))["resources"]["messageTables"]
    got = {
        "stringTables": r["stringTables"],
        "menus": [[(i["depth"], i["text"], i["id"], i["popup"], i["separator"]) for i in m["items"]] for m in r["menus"]],
        "dialogs": [(x["title"], x["font"]["typeface"], [(c["class"], c["text"], c["id"]) for c in x["controls"]])
                    for x in r["dialogs"]],
        "accelerators": [e["keys"] for t in r["accelerators"] for e in t["entries"]],
        "messageTables": [(m["id"], m["text"]) for t in r["messageTables"] for m in t["messages"]],
    }
    bad = 0
    for k in KINDS:
        if got[k] != EXPECTED[k]:
            print(f"mingw: {k} differ:\n  got      {got[k]}\n  expected {EXPECTED[k]}")
            bad += 1
    got_ansi = [(m["id"], m["text"], m["unicode"]) for t in ansi for m in t["messages"]]
    if got_ansi != [(i, t, False) for i, t in EXPECTED["messageTables"]]:
        print(f"mingw: 8-bit messages differ: {got_ansi}")
        bad += 1
    ends = {e["end"] for k in KINDS for e in r[k]}
    if ends != {"whole"}:
        print(f"mingw: templates not whole: {ends}")
        bad += 1
    print(f"mingw: {'ok' if not bad else 'DIFFERS'}: " +
          ", ".join(f"{len(r[k])} {k}" for k in KINDS))
    return bad


def files_of(args):
    for a in args:
        if os.path.isdir(a):
            for n in sorted(os.listdir(a)):
                p = os.path.join(a, n)
                if n.lower().endswith((".dll", ".exe")) and os.path.isfile(p):
                    yield p
        elif os.path.isfile(a):
            yield a


def pefile_strings(path):
    """{block id: {string id: text}} as pefile reads RT_STRING."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    blocks = {}
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for t in root.entries if root else []:
        if t.id != 6 or not hasattr(t, "directory"):
            continue
        for n in t.directory.entries:
            if n.id is not None and hasattr(n, "directory"):
                blocks[n.id] = dict(getattr(n.directory, "strings", {}))
    return blocks


def check_file(quillet, path, totals):
    r = dump(quillet, path).get("resources")
    if not r:
        return 0
    ours = {}
    for t in r["stringTables"]:
        block = int(t["resource"].split("/")[1])
        ours.setdefault(block, {}).update({s["id"]: s["text"] for s in t["strings"]})
    theirs = pefile_strings(path)
    bad = 0
    for block in sorted(set(ours) | set(theirs)):
        a, b = ours.get(block, {}), theirs.get(block, {})
        if a != b:
            bad += 1
            print(f"{path}: STRING/{block} differs: {len(a)} strings here, {len(b)} by pefile")
    totals["files"] += 1
    totals["stringTables"] += len(r["stringTables"])
    totals["strings"] += sum(len(t["strings"]) for t in r["stringTables"])
    totals["menus"] += len(r["menus"])
    totals["menuItems"] += sum(len(m["items"]) for m in r["menus"])
    totals["dialogs"] += len(r["dialogs"])
    totals["controls"] += sum(len(d["controls"]) for d in r["dialogs"])
    totals["accelerators"] += sum(len(a["entries"]) for a in r["accelerators"])
    totals["messageTables"] += len(r["messageTables"])
    totals["messages"] += sum(len(m["messages"]) for m in r["messageTables"])
    for k in KINDS:
        for e in r[k]:
            if e["end"] != "whole":
                totals["notWhole"] += 1
                print(f"{path}: {e['resource']} ends {e['end']}")
    for d in r["dialogs"]:
        if len(d["controls"]) != d["controlCount"]:
            print(f"{path}: {d['resource']}: {len(d['controls'])} of {d['controlCount']} controls")
            bad += 1
    return bad


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    quillet = sys.argv[1]
    bad = check_mingw(quillet)
    totals = dict.fromkeys(["files", "stringTables", "strings", "menus", "menuItems", "dialogs", "controls",
                            "accelerators", "messageTables", "messages", "notWhole"], 0)
    for path in files_of(sys.argv[2:]):
        bad += check_file(quillet, path, totals)
    if totals["files"]:
        print(", ".join(f"{v} {k}" for k, v in totals.items()) + f"; {bad} differences")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
