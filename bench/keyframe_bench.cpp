// Track evaluation as a scene drives it: 1000 tracks of 50 keys, each evaluated at 10000
// increasing times, so the cursor walks forward and never searches. Reports ns per evaluation.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/keyframe/track.h"

namespace {

constexpr int trackCount = 1000;
constexpr int keysPerTrack = 50;
constexpr int timeSteps = 10000;
// Keys lie at frames 0, 10, ... 490, which at 0.05 seconds per frame is half a second apart and
// 24.5 seconds in all.
constexpr int keySpacing = 10;  // frames
constexpr double secondsPerFrame = 0.05;

using Tracks = std::vector<std::unique_ptr<kfrTrack>>;

Tracks makeTracks(kfrTrackType type) {
  // Seeding by type makes each track type's keys differ from the others' but repeat from run to
  // run.
  std::mt19937 random(static_cast<unsigned>(type) + 1);
  std::uniform_real_distribution<double> value(-100, 100), spline(-0.5, 0.5), ease(0, 0.5);
  Tracks tracks;
  for (int t = 0; t < trackCount; ++t) {
    auto track = std::make_unique<kfrTrack>(type);
    mthQuaternion absolute;
    for (int k = 0; k < keysPerTrack; ++k) {
      int frame = k * keySpacing;
      double tension = spline(random), continuity = spline(random), bias = spline(random);
      double easeTo = ease(random), easeFrom = ease(random);
      if (type == trkRotation) {
        // The angle is scaled down to between -2 and 2, while the axis parts keep the range -100
        // to 100.
        const float angleAxis[4] = {float(value(random) / 50), float(value(random)),
                                    float(value(random)), float(value(random))};
        mthQuaternion step;
        step.setAngleAxis(angleAxis[0], angleAxis[1], angleAxis[2], angleAxis[3]);
        step.normalize();
        // Each key stores its own turn and the orientation accumulated so far. The new step
        // multiplies from the left, and since quaternion products don't commute, swapping the
        // operands would give other orientations.
        absolute = step * absolute;
        track->add(new kfrQuaternionKey(angleAxis, absolute, frame, tension, continuity, bias,
                                        easeTo, easeFrom));
      } else {
        // The base of 101 moves scale factors into 1 to 201, so none is zero or negative.
        // Positions stay between -100 and 100.
        double base = type == trkScale ? 101 : 0;
        track->add(new kfrVectorKey(base + value(random), base + value(random),
                                    base + value(random), frame, tension, continuity, bias, easeTo,
                                    easeFrom));
      }
    }
    // The length equals the last key's frame, 490, and is set with all keys in place before
    // prepare runs.
    track->setLength((keysPerTrack - 1) * keySpacing);
    track->prepare();
    tracks.push_back(std::move(track));
  }
  return tracks;
}

double timeAt(int step) {
  // Step 1 is 0.00245 s and step 9999 is 24.49755 s, so times stay short of the last key, with
  // about 204 steps between neighbouring keys.
  return step * ((keysPerTrack - 1) * keySpacing * secondsPerFrame) / timeSteps;
}

void report(benchmark::State& state) {
  // Ten million evaluations per iteration: an iteration of 0.5 s is reported as 50 ns each.
  double evaluations = double(trackCount) * timeSteps;
  state.SetItemsProcessed(int64_t(evaluations) * state.iterations());
  // Seconds per evaluation, printed with its SI prefix.
  state.counters["per_eval"] = benchmark::Counter(
      evaluations, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Evaluates every track of one type at each time step, through the track's evaluator for `Out`.
template <typename Out>
void evaluateTracks(benchmark::State& state, kfrTrackType type,
                    void (kfrTrack::*evaluate)(double, double, Out*)) {
  // Tracks are built once, outside the timing, and reused. Each further iteration therefore starts
  // with one jump back from the end to time 0 per track.
  Tracks tracks = makeTracks(type);
  for (auto _ : state) {
    for (int step = 0; step < timeSteps; ++step) {
      double time = timeAt(step);
      // Tracks form the inner loop, so all 1000 are visited at one time before it advances, and
      // consecutive evaluations touch different tracks' memory.
      for (auto& track : tracks) {
        Out out;
        ((*track).*evaluate)(time, secondsPerFrame, &out);
        benchmark::DoNotOptimize(out);
      }
    }
  }
  report(state);
}

void BM_PositionTracks(benchmark::State& state) {
  // Out is deduced from the evaluator's pointer type; positions and scales share the vector one.
  evaluateTracks(state, trkPosition, &kfrTrack::evaluateVector);
}
void BM_ScaleTracks(benchmark::State& state) {
  evaluateTracks(state, trkScale, &kfrTrack::evaluateVector);
}
void BM_RotationTracks(benchmark::State& state) {
  evaluateTracks(state, trkRotation, &kfrTrack::evaluateQuaternion);
}

BENCHMARK(BM_PositionTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotationTracks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
