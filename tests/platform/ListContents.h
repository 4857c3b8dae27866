// What a list control shows, read back for assertions: its rows of cells and
// its column titles.
#pragma once

#include <string>
#include <vector>

#include "ListCtrl.h"

using Rows = std::vector<std::vector<std::string>>;

inline Rows ListRows(const CListCtrl& list) {
  Rows rows;
  for (int i = 0; i < list.GetItemCount(); ++i) {
    std::vector<std::string> cells;
    for (int c = 0; c < list.GetColumnCount(); ++c) cells.push_back(list.GetItemText(i, c));
    rows.push_back(std::move(cells));
  }
  return rows;
}

inline std::vector<std::string> ColumnTitles(const CListCtrl& list) {
  std::vector<std::string> titles;
  for (int c = 0; c < list.GetColumnCount(); ++c) titles.push_back(list.GetColumnTitle(c));
  return titles;
}
