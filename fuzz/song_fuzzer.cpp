// A song loaded by the sound kit through the file bridge, as the program loads its song: the
// kit's pre-check, then the module player.
#include "fuzzsupport.h"
#include "platform/soundfile.h"
#include "soundkit/host.h"
#include "soundkit/kit.h"

namespace {

// A display that never refreshes, under virtual time: loading needs no clock.
bool startKit() {
  soundkit::setHost({[] { return 0.0; }, [] { return true; }, [] { return 70000u; },
                     [](soundkit::RefreshHandler, void*) {}});
  setenv("VDEMO_SOUND", "none", 1);
  soundkit::kit11::startup();
  static const soundkit::kit11::FileLayer layer{SoundFileOpen,    SoundFileClose, SoundFileWrite,
                                                SoundFileGetSize, SoundFileRead,  SoundFileSeek,
                                                SoundFileTell};
  soundkit::kit11::setFileLayer(&layer);
  return soundkit::kit11::init() == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = startKit();
  if (!started) std::abort();
  MemoryStream stream = inputStream(data, size);
  soundkit::kit11::Module* module =
      soundkit::kit11::loadModule(reinterpret_cast<const char*>(&stream));
  if (module != nullptr) soundkit::kit11::freeModule(module);
  return 0;
}
