/*
 * Converts stage ends to seconds: 32 rows * 6 ticks * 2.5 / 140 gives about 3.43 per order.
 */
#include "stagetiming.h"

#include "song.h"

double secondsPerOrder() { return patternRows * songSpeed * 2.5 / songTempo; }

double stageSeconds(ShowStage stage) {
  int index = static_cast<int>(stage);
  // The end stage has no entry in stageEnds, so it must return before the lookup.
  if (stage == ShowStage::end) return 0;
  int start = index == 0 ? 0 : stageEnds[index - 1];
  return (stageEnds[index] - start) * secondsPerOrder();
}
