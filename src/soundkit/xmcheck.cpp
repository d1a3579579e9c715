#include "xmcheck.h"

#include <cstdint>
#include <cstring>

#include "errors.h"

namespace soundkit {

namespace {

// The song's header size is the dword at 60, counted from there: 276 in every tracker's files.
// A size far beyond that is damage, not a header the file was cut inside.
constexpr std::size_t kHeaderSizeAt = 60;
constexpr std::uint32_t kLargestHeader = 65536;

}  // namespace

bool hasXmSignature(const unsigned char* file, std::size_t size) {
  return size >= kXmSignatureLength && std::memcmp(file, kXmSignature, kXmSignatureLength) == 0;
}

int refusedXmModule(const unsigned char* file, std::size_t size) {
  if (!hasXmSignature(file, size)) return errInvalidModule;
  if (size < kHeaderSizeAt + 4) return errTruncatedModule;
  const unsigned char* at = file + kHeaderSizeAt;
  std::uint32_t headerSize = at[0] | at[1] << 8 | at[2] << 16 | std::uint32_t{at[3]} << 24;
  if (headerSize > kLargestHeader) return errInvalidModule;
  return kHeaderSizeAt + headerSize > size ? errTruncatedModule : errInvalidModule;
}

}  // namespace soundkit
