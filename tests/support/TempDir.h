// A fresh temporary directory for one test's files, removed with everything
// in it (read-only subdirectories too) when the object goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }
  // Writes the bytes to the file `name` in the directory; returns its path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::string WriteText(const std::string& name, std::string_view bytes) const;
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};
