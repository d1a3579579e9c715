/*
 * Connects the kits to the machine's clock and monitor through one replaceable table of functions,
 * which they reach through host().
 */
#include "host.h"

#include "pc/clock.h"
#include "pc/monitor.h"

namespace soundkit {

namespace {

double machineNow() { return pc::clockNow(); }
bool machineVirtual() { return pc::clockMode() == pc::ClockMode::virtualTime; }
unsigned machineRefresh() { return static_cast<unsigned>(pc::monitorRefreshMilliHertz()); }

// One retrace listener at a time: the kit's timer.
int listenerId = -1;
// The old listener goes first, so at most one is registered; a null handler leaves -1, and the
// next call removes nothing.
void machineOnRefresh(RefreshHandler handler, void* context) {
  if (listenerId >= 0) pc::monitorRemoveRetraceListener(listenerId);
  listenerId = handler != nullptr ? pc::monitorAddRetraceListener(handler, context) : -1;
}

Host current{machineNow, machineVirtual, machineRefresh, machineOnRefresh};

}  // namespace

const Host& host() { return current; }
void setHost(const Host& machine) { current = machine; }

}  // namespace soundkit
