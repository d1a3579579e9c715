// The output folder: every file of the data set is written here, plain or as one gzip member.
#pragma once

#include <string>

#include "encoders.h"

enum class Storage { plain, gzip };

class CDataDirectory {
 public:
  explicit CDataDirectory(std::string root) : root_(std::move(root)) {}

  // name uses "/" between folders; missing folders are made. Prints the reason on failure.
  bool write(const std::string& name, const CBytes& bytes, Storage storage = Storage::plain);

 private:
  std::string root_;
};
