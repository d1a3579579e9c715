// Opens data files by name under one directory prefix, plain or gzip-compressed alike.
#pragma once

#include "binfile.h"

class binfiledir {
 public:
  // The prefix ends with the path separator; one of 128 characters or more is refused (open gives
  // null).
  explicit binfiledir(const char* directoryPrefix);

  // A zbinfile over the opened disk file, owned by the caller; null when the file cannot be opened
  // or the joined path does not fit.
  virtual binfile* open(const char* name);

  char prefix[128];
  bool prefixFits;
};
