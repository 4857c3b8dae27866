// md5_sum FILE...: our digest text of each file, in md5sum's layout, so that
// scripts can compare the two. Exit status 1 when a file cannot be opened.
#include <cstdio>
#include <string>

#include "Md5.h"

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string text = Md5Text(argv[i]);
    if (text.empty()) {
      std::fprintf(stderr, "md5_sum: cannot open %s\n", argv[i]);
      status = 1;
      continue;
    }
    std::printf("%.32s  %s\n", text.c_str(), argv[i]);
  }
  return status;
}
