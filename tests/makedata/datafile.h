// Reading the generated data set back: files by their show name, inflated when stored as gzip.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

using CBytes = std::vector<uint8_t>;

inline std::string dataPath(const std::string& name) {
  return std::string(VDEMO_DATA_DIR) + "/" + name;
}

inline CBytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool isGzip(const CBytes& bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

// Inflates one gzip member with zlib's own header parsing and CRC-32 and length checks; false when
// any of them fails or data follows the member.
inline bool gunzip(const CBytes& packed, CBytes& plain) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return false;
  plain.clear();
  stream.next_in = const_cast<Bytef*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());
  int result = Z_OK;
  uint8_t chunk[65536];
  while (result == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    plain.insert(plain.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
  }
  bool whole = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return whole;
}

// The file's content as the show sees it through its gzip stream; empty when it cannot be read.
inline CBytes readDataFile(const std::string& name) {
  CBytes bytes = readFile(dataPath(name));
  if (!isGzip(bytes)) return bytes;
  CBytes plain;
  if (!gunzip(bytes, plain)) return {};
  return plain;
}

// Runs a shell command and returns what it printed on stdout.
inline std::string commandOutput(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  int result = pclose(pipe);
  if (status) *status = result;
  return output;
}

// Every file of the data set, by the names the show opens.
inline std::vector<std::string> dataFileNames() {
  std::vector<std::string> names = {"drav_my.jpg", "flower.jpg", "default.jpg", "kelvora.xm",
                                    "bump/height.gif"};
  const int groupLines[] = {7, 7, 8};
  for (int group = 0; group < 3; ++group) {
    for (int line = 0; line < groupLines[group]; ++line) {
      names.push_back("tunnel/ds" + std::to_string(group) + std::to_string(line) + ".gif");
    }
  }
  for (int credit = 0; credit < 5; ++credit)
    names.push_back("credits/cred" + std::to_string(credit) + ".gif");
  for (char letter : std::string("0123456789abcdefghijkl"))
    names.push_back(std::string("greets/g") + letter + ".gif");
  for (const char* scene : {"ts24.prj", "creds16.prj", "flow28.prj", "scne320.prj"})
    names.push_back(scene);
  for (const char* texture : {"tunwall.jpg", "holo.jpg", "nebula.jpg", "chrome.jpg", "halo.jpg",
                              "petal.gif", "leaf.jpg", "flsky.jpg", "street.jpg", "facade.jpg"}) {
    names.push_back(texture);
  }
  return names;
}
