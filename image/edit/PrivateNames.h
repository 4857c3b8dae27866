// The names a replacement gives its files beside the target, and what an
// insertion killed midway left under them. The new version is linked in as
// "<target>.quillet-<N>-<O>" (N the new file's inode, O the old file's, both
// in hexadecimal; "-keep" follows when the old file is to become the backup)
// only at the last step, and is exchanged with the target at once; the old
// file then has that name until it is removed or renamed to its backup name.
// (A name too long for that is cut short before ".quillet-".)
// A kill in either instant leaves the name behind, and the name proves whose
// the file under it is: the new file never put in place (its own inode is N),
// or the old file taken out from under the target (its inode is O and the
// target is the file N). The next insertion of the target removes such a
// file, or makes the old file the backup it was to become; any other file,
// one that is locked (by an insertion still under way), has other links or
// another owner, is left alone.
#pragma once

#include <sys/stat.h>

#include <string>

std::string PrivateName(const std::string& target, ino_t newFile, ino_t oldFile, bool keepOld);

// A new file beside `target`, locked, under its private name from the start,
// for file systems without unnamed files (it is made under a random name
// first: a kill in that instant leaves an empty file under that name). Its
// descriptor and `name`, or -1 with errno.
int CreatePrivateFile(const std::string& target, ino_t oldFile, bool keepOld, std::string& name);

// Clears what insertions killed midway left beside `target`, which is the
// file `live` (held by the caller): private names whose file is provably
// theirs are removed, an old file that was to be kept is renamed to the first
// free backup name of `backupPath`. What was done, as sentences (UTF-8), or
// empty.
std::string ClearLeftovers(const std::string& target, const struct stat& live, const std::string& backupPath);
