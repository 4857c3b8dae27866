// Column specs and the titles they give, for the text layer that splits them
// and for the list control that shows them: one table, checked by both.
#pragma once

#include <string>
#include <vector>

struct ColumnSpecCase {
  const char* spec;
  std::vector<std::string> titles;
};

inline const ColumnSpecCase kColumnSpecCases[] = {
    {"名称|RVA|Size", {"名称", "RVA", "Size"}},
    {"A|B|", {"A", "B", ""}},
    {"", {""}},
    {"A||B", {"A", "", "B"}},
    {"a\\|b|c", {"a|b", "c"}},  // an escaped separator is text
};
