// The classification of one load.
#pragma once

enum PeKind : int {
  PE_LOAD_FAILED = -2,  // the path exists but cannot be opened, is empty or cannot be mapped
  PE_NO_SUCH_PATH = -1,
  PE_NOT_EXECUTABLE = 0,
  PE_DOS = 1,  // "MZ" without a PE signature
  PE_32 = 2,   // PE signature, optional header magic other than 0x020B
  PE_64 = 3,   // PE signature, optional header magic 0x020B
};

inline bool IsPeKind(int kind) { return kind == PE_32 || kind == PE_64; }
