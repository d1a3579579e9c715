/*
 * Turns kStageEnds into seconds; an order lasts 32 * 6 * 2.5 / 140, about 3.43.
 */
#include "stagetiming.h"

#include "song.h"

double secondsPerOrder() { return kPatternRows * kSongSpeed * 2.5 / kSongTempo; }

double stageSeconds(ShowStage stage) {
  int index = static_cast<int>(stage);
  if (stage == ShowStage::end) return 0;
  int start = index == 0 ? 0 : kStageEnds[index - 1];
  return (kStageEnds[index] - start) * secondsPerOrder();
}
