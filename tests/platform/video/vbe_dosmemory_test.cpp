// Its own program: the routines keep their DOS block for the run once they have one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/dpmi.h"
#include "pc/monitor.h"
#include "platform/vbe.h"

namespace {

std::vector<std::string> fatalErrors;

}  // namespace

void FatalError(const char* message, int code) { fatalErrors.push_back(std::string(message) + " " + std::to_string(code)); }

namespace {

TEST(VbeRoutines, WithoutDosMemoryTheInformationCallsEndInFatalError) {
  pc::monitorConfigure({pc::MonitorBackend::headless, {}, "."});
  std::vector<pc::DosMemoryBlock> taken;
  pc::DosMemoryBlock block{};
  while (pc::dpmiLargestDosBlock() > 0) {
    ASSERT_EQ(pc::dpmiAllocateDosMemory(pc::dpmiLargestDosBlock(), &block), 0);
    taken.push_back(block);
  }
  unsigned char info[512] = {};
  EXPECT_FALSE(VBE_getInfo(info));
  EXPECT_FALSE(VBE_getModeInfo(0x163, info));
  EXPECT_EQ(fatalErrors, (std::vector<std::string>{"Can't allocate RM 0", "Can't allocate RM 0"}));

  for (const pc::DosMemoryBlock& each : taken) pc::dpmiFreeDosMemory(each.selector);
  EXPECT_TRUE(VBE_getInfo(info));
  EXPECT_EQ(fatalErrors.size(), 2u);
}

}  // namespace
