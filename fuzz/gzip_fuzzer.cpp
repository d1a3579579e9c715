// The gzip stream over any bytes: open, read to the end, then seek back and forth.
#include <algorithm>
#include <climits>

#include "fuzzsupport.h"
#include "platform/zbinfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto* source = new MemoryStream(std::vector<unsigned char>(data, data + size),
                                  binfile::readable | binfile::seekable);
  zbinfile stream;
  if (stream.open(source) != 1) return 0;
  unsigned char buffer[4096];
  int total = 0;
  for (int count; (count = stream.read(buffer, sizeof buffer)) > 0;) total += count;
  // The size is the trailer's word, or what the data holds when the word cannot be its length.
  long long length = stream.getSize();
  for (long long target : {total / 2LL, 0LL, length, length + 7, -3LL, total - 1LL, 1LL}) {
    stream.seek(static_cast<int>(std::clamp<long long>(target, INT_MIN, INT_MAX)));
    stream.read(buffer, 100);
    stream.getByte();
  }
  return 0;
}
