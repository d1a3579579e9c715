// The gzip stream over any bytes: open, read to the end, then seek back and forth.
#include "fuzzsupport.h"
#include "platform/zbinfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto* source = new MemoryStream(std::vector<unsigned char>(data, data + size), binfile::readable | binfile::seekable);
  zbinfile stream;
  if (stream.open(source) != 1) return 0;
  unsigned char buffer[4096];
  int total = 0;
  for (int count; (count = stream.read(buffer, sizeof buffer)) > 0;) total += count;
  int length = stream.getSize();
  for (int target : {total / 2, 0, length, length + 7, -3, total - 1, 1}) {
    stream.seek(target);
    stream.read(buffer, 100);
    stream.getByte();
  }
  return 0;
}
