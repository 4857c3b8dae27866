// CMyListCtrl: the list control of every table on screen. It reads table text
// (rows ended by '|', cells separated by ',', '\' escaping the next character)
// and column specs (titles joined by '|').
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "ListCtrl.h"

class CMyListCtrl : public CListCtrl {
 public:
  // Appends one column per title of spec, in order; the columns numbered in
  // hexColumns hold hexadecimal numbers (sorted by value), the others text.
  void SetColumns(std::string_view spec, std::initializer_list<int> hexColumns = {});
  // Appends one item whose cells are the cells of row (a row without its '|').
  // Cells beyond the columns are dropped; missing ones stay empty.
  void AddRow(std::string_view row);
  // Appends one item per row of text, all at once, then sizes the columns.
  void SetRows(std::string_view text);
  // Every column as wide as the wider of its widest cell and its title; the
  // last one also takes the rest of the control.
  void AutoSizeColumns();
  // The first selected item, or -1.
  int GetSelectedIndex() const;
};
