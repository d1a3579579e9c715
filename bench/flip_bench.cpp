// Page flipping on the stand-ins: one display-start call per frame, through the protected-mode
// routine or INT 10h 4F07h, including the monitor's latch of the shown page. Headless, real clock.
#include <benchmark/benchmark.h>

#include "pc/monitor.h"
#include "pc/vbecard.h"
#include "platform/vidcontrol.h"

namespace {

void flip(benchmark::State& state, pc::VbePMInterface pm, int bits) {
  pc::monitorConfigure({pc::MonitorBackend::headless, {}, "."});
  pc::VbeCardSpec card = pc::vbeDefaultCard();
  card.pmInterface = pm;
  pc::vbeInstallCard(card);
  CVidControlVBE video;
  video.init();
  if (video.setMode(320, 240, bits) != 0) {
    state.SkipWithError("no 320 x 240 mode");
    return;
  }
  int page = 0;
  for (auto _ : state) {
    video.showPage(page);
    page = (page + 1) % video.pageCount;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FlipProtectedMode32(benchmark::State& state) { flip(state, pc::VbePMInterface::ports, 32); }
void BM_FlipRealMode32(benchmark::State& state) { flip(state, pc::VbePMInterface::absent, 32); }
void BM_FlipProtectedMode16(benchmark::State& state) { flip(state, pc::VbePMInterface::ports, 16); }

BENCHMARK(BM_FlipProtectedMode32);
BENCHMARK(BM_FlipRealMode32);
BENCHMARK(BM_FlipProtectedMode16);

}  // namespace

BENCHMARK_MAIN();
