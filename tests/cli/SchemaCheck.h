// The schema check of `quillet-dump --json` output, for the tests that run it.
#pragma once

#include <string>

// Checks every line of a JSON Lines text against the schema in the
// repository, in one validator process (a test failure otherwise).
void ExpectValidJson(const std::string& lines);
