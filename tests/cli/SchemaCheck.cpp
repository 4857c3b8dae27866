/*
 * Writes the lines to a temporary file and has the Python validator check them against the schema,
 * failing the test with its output when it exits nonzero.
 */
#include "SchemaCheck.h"

#include <gtest/gtest.h>

#include <fstream>

#include "PeBuilder.h"
#include "RunProgram.h"

void ExpectValidJson(const std::string& lines) {
  TempDir dir;
  std::ofstream(dir.File("lines.jsonl"), std::ios::binary) << lines;
  const ProgramRun r = RunProgram(QUILLET_PYTHON, {QUILLET_JSON_VALIDATOR, QUILLET_SCHEMA, dir.File("lines.jsonl")});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}
