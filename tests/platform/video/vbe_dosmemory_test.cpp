// Its own program: the routines keep their DOS block for the run once they have one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/dpmi.h"
#include "pc/monitor.h"
#include "platform/vbe.h"
#include "support/fatalexit.h"

void FatalError(const char* message, int code) { throw SFatalExit(message, code); }

namespace {

// The fatal exit the call ends in, or "" when it returns.
template <typename Call>
std::string fatalExitOf(Call call) {
  try {
    call();
  } catch (const SFatalExit& exit) {
    return exit.what();
  }
  return "";
}

TEST(VbeRoutines, WithoutDosMemoryTheInformationCallsEndInFatalError) {
  pc::monitorConfigure({pc::MonitorBackend::headless, {}, "."});
  std::vector<pc::DosMemoryBlock> taken;
  pc::DosMemoryBlock block{};
  while (pc::dpmiLargestDosBlock() > 0) {
    ASSERT_EQ(pc::dpmiAllocateDosMemory(pc::dpmiLargestDosBlock(), &block), 0);
    taken.push_back(block);
  }
  unsigned char info[512] = {};
  EXPECT_EQ(fatalExitOf([&] { VBE_getInfo(info); }), "FatalError Can't allocate RM 0");
  EXPECT_EQ(fatalExitOf([&] { VBE_getModeInfo(0x163, info); }), "FatalError Can't allocate RM 0");

  for (const pc::DosMemoryBlock& each : taken) pc::dpmiFreeDosMemory(each.selector);
  EXPECT_EQ(fatalExitOf([&] { EXPECT_TRUE(VBE_getInfo(info)); }), "");
}

}  // namespace
