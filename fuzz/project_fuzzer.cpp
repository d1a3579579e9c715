// A project file loaded into a scene, which then renders three frames into a 320 x 240 buffer.
// The loader keeps its state from one load to the next (as it does in the program), so an input
// may behave differently after another one: rerun a reproducer alone.
#include <cstdlib>

#include "engine/core/iface.h"
#include "fuzzsupport.h"

namespace {

// A 2 x 2 texture for every map the project names, so that the textured fillers draw.
int texture(const char*, void** pixels, unsigned char** palette, int* log2Width, int* log2Height,
            int* bitsPerPixel, char*) {
  auto* texels = static_cast<std::uint32_t*>(std::malloc(4 * sizeof(std::uint32_t)));
  if (texels == nullptr) return 0;
  texels[0] = 0x00FF8040, texels[1] = 0x0020A0FF, texels[2] = 0x00FFFFFF, texels[3] = 0;
  *pixels = texels;
  *palette = nullptr;
  *log2Width = 1;
  *log2Height = 1;
  *bitsPerPixel = 32;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint32_t> frame(320 * 240);
  MemoryStream stream = inputStream(data, size);
  dvkSceneHandle handle("FuzzScene", texture);
  handle.load(&stream, false);
  if (handle.initRender(320, 240, frame.data()) != 0) return 0;
  handle.setTimeScale(1.0 / 30);
  for (double time : {0.0, 1.7, 40.0}) handle.render(time);
  return 0;
}
