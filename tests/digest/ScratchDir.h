// A test fixture with a private directory for its files (the fixtures'
// TempDir), removed with everything in it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"

class ScratchDir : public testing::Test {
 protected:
  // Writes `bytes` to the file `name` in the directory and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) { return m_temp.WriteText(name, bytes); }

  TempDir m_temp;
  const std::string m_dir = m_temp.path();
};
