#include "host.h"

#include <chrono>

namespace soundkit {

namespace {

double steadySeconds() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return duration<double>(steady_clock::now() - start).count();
}

bool never() { return false; }
unsigned unknownRate() { return 0; }

Host current{steadySeconds, never, unknownRate, nullptr};

}  // namespace

const Host& host() { return current; }
void setHost(const Host& machine) { current = machine; }

}  // namespace soundkit
