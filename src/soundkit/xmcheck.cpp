#include "xmcheck.h"

#include <cstdint>
#include <cstring>

#include "errors.h"

namespace soundkit {

namespace {

// The song's header size is the dword at 60, counted from there: 276 in every tracker's files.
// A size far beyond that is damage, not a header the file was cut inside.
constexpr std::size_t headerSizeAt = 60;
constexpr std::uint32_t largestHeader = 65536;
constexpr std::size_t versionAt = 58, patternCountAt = 70, instrumentCountAt = 72;
// The layout walked below; older versions order their parts differently.
constexpr unsigned version104 = 0x0104;
// The format's limits: counts beyond them are damage, not parts cut off.
constexpr unsigned mostPatterns = 256, mostInstruments = 128;

// Reads little-endian fields of the file; a field past its end makes `cut` true and reads as 0.
struct Fields {
  const unsigned char* file;
  std::size_t size;
  bool cut = false;

  std::uint32_t get(std::size_t at, int bytes) {
    if (at > size || size - at < static_cast<std::size_t>(bytes)) {
      cut = true;
      return 0;
    }
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | file[at + i];
    return value;
  }
};

// Whether the patterns and instruments that the header declares run past the end of the file.
// Every step moves forward or ends, and the counts are within the format's limits.
bool partsCut(Fields& fields, std::size_t at) {
  unsigned patterns = fields.get(patternCountAt, 2);
  unsigned instruments = fields.get(instrumentCountAt, 2);
  if (patterns > mostPatterns || instruments > mostInstruments) return false;
  for (unsigned i = 0; i < patterns && !fields.cut; ++i) {
    std::uint32_t headerLength = fields.get(at, 4);
    std::uint32_t packedSize = fields.get(at + 7, 2);
    at += std::size_t{headerLength} + packedSize;
    if (at > fields.size) return true;
  }
  for (unsigned i = 0; i < instruments && !fields.cut; ++i) {
    std::uint32_t instrumentSize = fields.get(at, 4);
    unsigned samples = fields.get(at + 27, 2);
    std::uint32_t sampleHeaderSize = samples > 0 ? fields.get(at + 29, 4) : 0;
    at += instrumentSize;
    std::size_t data = 0;
    for (unsigned k = 0; k < samples && sampleHeaderSize > 0 && !fields.cut; ++k) {
      data += fields.get(at, 4);
      at += sampleHeaderSize;
      if (at > fields.size) return true;
    }
    at += data;
    if (at > fields.size) return true;
  }
  return fields.cut;
}

}  // namespace

bool hasXmSignature(const unsigned char* file, std::size_t size) {
  return size >= xmSignatureLength && std::memcmp(file, xmSignature, xmSignatureLength) == 0;
}

int refusedXmModule(const unsigned char* file, std::size_t size) {
  if (!hasXmSignature(file, size)) return errInvalidModule;
  if (size < headerSizeAt + 4) return errTruncatedModule;
  const unsigned char* at = file + headerSizeAt;
  std::uint32_t headerSize = at[0] | at[1] << 8 | at[2] << 16 | std::uint32_t{at[3]} << 24;
  if (headerSize > largestHeader) return errInvalidModule;
  if (headerSizeAt + headerSize > size) return errTruncatedModule;
  Fields fields{file, size};
  if (fields.get(versionAt, 2) != version104) return errInvalidModule;
  return partsCut(fields, headerSizeAt + headerSize) ? errTruncatedModule : errInvalidModule;
}

}  // namespace soundkit
