// What the kits take from the machine they run on: its one clock and its display's refresh.
#pragma once

namespace soundkit {

using RefreshHandler = void (*)(void* context);

struct Host {
  double (*now)();                  // seconds on the machine's clock
  bool (*virtualTime)();            // time moves only when a frame is shown
  unsigned (*refreshMilliHertz)();  // 0 when the display cannot tell
  // Calls `handler` at every display refresh (null handler: stop), on a thread of the display
  // or, under virtual time, inside the call that shows a frame. Null when the host has no display.
  void (*onRefresh)(RefreshHandler handler, void* context);
};

// The host the kits use: the stand-ins' clock and monitor, unless a test sets its own.
const Host& host();
void setHost(const Host& machine);

}  // namespace soundkit
