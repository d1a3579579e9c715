#include "xmcheck.h"

#include <cstdint>
#include <cstring>

#include "errors.h"

namespace soundkit {

namespace {

class Reader {
 public:
  Reader(const unsigned char* bytes, std::size_t length) : data(bytes), size(length) {}
  bool has(std::uint64_t count) const { return at + count <= size; }
  std::uint32_t word(std::uint64_t offset) const { return data[offset] | data[offset + 1] << 8; }
  std::uint32_t dword(std::uint64_t offset) const { return word(offset) | word(offset + 2) << 16; }
  std::uint64_t at = 0;

 private:
  const unsigned char* data;
  std::uint64_t size;
};

}  // namespace

int checkXmModule(const unsigned char* file, std::size_t size) {
  Reader in(file, size);
  if (!in.has(60) || std::memcmp(file, kXmSignature, 17) != 0) return errInvalidModule;
  std::uint32_t headerSize = in.dword(60);
  if (!in.has(60 + 20)) return errTruncatedModule;
  std::uint32_t channels = in.word(68), patterns = in.word(70), instruments = in.word(72);
  if (channels == 0 || channels > 64 || patterns > 256 || instruments > 128 || headerSize < 20)
    return errInvalidModule;
  in.at = 60 + std::uint64_t{headerSize};
  if (!in.has(0)) return errTruncatedModule;

  for (std::uint32_t p = 0; p < patterns; ++p) {
    if (!in.has(9)) return errTruncatedModule;
    std::uint32_t patternHeader = in.dword(in.at);
    std::uint32_t packedSize = in.word(in.at + 7);
    if (patternHeader < 9) return errInvalidModule;
    in.at += std::uint64_t{patternHeader} + packedSize;
    if (!in.has(0)) return errTruncatedModule;
  }

  for (std::uint32_t i = 0; i < instruments; ++i) {
    if (!in.has(29)) return errTruncatedModule;
    std::uint32_t instrumentSize = in.dword(in.at);
    std::uint32_t samples = in.word(in.at + 27);
    if (instrumentSize < 29) return errInvalidModule;
    std::uint32_t sampleHeaderSize = 40;
    if (samples > 0) {
      if (!in.has(33)) return errTruncatedModule;
      sampleHeaderSize = in.dword(in.at + 29);
    }
    in.at += instrumentSize;
    if (samples == 0) continue;
    if (samples > 16 || sampleHeaderSize < 4) return errInvalidModule;
    std::uint64_t dataBytes = 0;
    for (std::uint32_t s = 0; s < samples; ++s) {
      if (!in.has(sampleHeaderSize)) return errTruncatedModule;
      dataBytes += in.dword(in.at);
      in.at += sampleHeaderSize;
    }
    in.at += dataBytes;
    if (!in.has(0)) return errTruncatedModule;
  }
  return errOK;
}

}  // namespace soundkit
