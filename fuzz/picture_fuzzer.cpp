// A picture read as the program reads one, then converted and rescaled as the program does with
// its pictures. Built twice: FUZZ_GIF takes only inputs that the GIF reader gets, else only those
// that the JPEG reader gets, so that each fuzzer spends its time on its own reader.
#include <cstring>

#include "fuzzsupport.h"
#include "pictures/bitmap.h"

namespace {

struct Load {
  CBitmap* picture;
  binfile* stream;
};

void load(void* context) {
  auto* run = static_cast<Load*>(context);
  run->picture->load(run->stream);
}

}  // namespace

// A picture's dimensions ask for any amount of memory, and the readers then decode every pixel
// they declared, also after the data has ended. Allocations above 64 MB fail here, as on a machine
// with little memory, so the readers' out-of-memory exits take those pictures and the time goes to
// ones of a size the program might meet.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#if defined(FUZZ_GIF)
  if (size < 3 || std::memcmp(data, "GIF", 3) != 0) return 0;
#else
  if (size < 10 || std::memcmp(data + 6, "JFIF", 4) != 0) return 0;
#endif
  MemoryStream stream = inputStream(data, size);
  CBitmap picture;
  Load run{&picture, &stream};
  // Conversions of large pictures would take most of the time from the readers.
  if (!runDecoder(load, &run) || picture.status != 0 || picture.pixelCount > 1 << 16) return 0;
  picture.setDepth(32);
  picture.resize(64, 64);
  return 0;
}
