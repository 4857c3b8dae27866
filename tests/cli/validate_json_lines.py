#!/usr/bin/python3
"""Checks JSON Lines against a JSON Schema: validate_json_lines.py SCHEMA FILE.

One process for all the lines of a test run, with Debian's
python3-fastjsonschema (the schema compiled once to Python code, fast enough
for the tens of megabytes of the corpus); prints the first errors and exits 1
when any line does not validate. A line is also invalid when a reader that
splits text at every line break Unicode knows (Python's str.splitlines())
would cut it: one object is one line for every reader of JSON Lines."""
import json
import sys

import fastjsonschema

schema_path, lines_path = sys.argv[1:3]
with open(schema_path, encoding="utf-8") as f:
    validate = fastjsonschema.compile(json.load(f))
bad = count = 0
# newline="": the lines exactly as written, cut at "\n" alone.
with open(lines_path, encoding="utf-8", newline="") as f:
    for number, line in enumerate(f, 1):
        count += 1
        try:
            pieces = len(line.splitlines())
            if pieces != 1:
                raise ValueError("%d lines for str.splitlines()" % pieces)
            validate(json.loads(line))
        except (fastjsonschema.JsonSchemaException, ValueError) as error:
            bad += 1
            if bad <= 10:
                print("line %d: %s" % (number, str(error)[:300]))
print("%d lines, %d invalid" % (count, bad))
sys.exit(1 if bad else 0)
