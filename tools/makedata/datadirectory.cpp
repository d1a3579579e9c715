/*
 * Writes one named byte block under the root folder: it makes the folders, compresses if asked,
 * and opens the file last, so a failed compression leaves an earlier file as it was.
 */
#include "datadirectory.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

bool CDataDirectory::write(const std::string& name, const CBytes& bytes, Storage storage) {
  std::filesystem::path path = std::filesystem::path(root_) / name;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) {
    std::fprintf(stderr, "makedata: cannot make %s: %s\n", path.parent_path().c_str(),
                 error.message().c_str());
    return false;
  }
  CBytes compressed;
  if (storage == Storage::gzip && !encodeGzip(bytes, path.filename().string(), compressed)) {
    std::fprintf(stderr, "makedata: cannot compress %s\n", name.c_str());
    return false;
  }
  const CBytes& stored = storage == Storage::gzip ? compressed : bytes;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(stored.data()),
            static_cast<std::streamsize>(stored.size()));
  out.close();
  // A failed open, write or final flush leaves the stream in a failed state, so one test after
  // close covers all three.
  if (!out) {
    std::fprintf(stderr, "makedata: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}
