// The recorder scan against a drive scan that answers later, as the library's does: it scans on a
// thread of its own, answers 0 until it has ended and then writes its answer through the pointers
// the first call gave it. A caller that gives up at the first 0 leaves the scan writing into a
// stack frame that is gone (it corrupted the program's stack at random moments) and never hears
// of the recorders it found.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libburn/libburn.h>

#include "platform/burn/DiscBurner.h"

namespace {

struct SlowScan {
  bool on = false;
  int answerAtCall = 3;
  int calls = 0;
  burn::burn_drive_info** firstList = nullptr;
  unsigned int* firstCount = nullptr;
  bool samePointers = true;
};

SlowScan gScan;

}  // namespace

// Replaces the library's scan in this test program while a test asks for it; otherwise the call
// goes on to the library.
extern "C" int burn_drive_scan(burn::burn_drive_info* infos[], unsigned int* count) {
  if (!gScan.on) {
    using Real = int (*)(burn::burn_drive_info*[], unsigned int*);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "burn_drive_scan"));
    return real(infos, count);
  }
  if (++gScan.calls == 1) {
    gScan.firstList = infos;
    gScan.firstCount = count;
  } else if (infos != gScan.firstList || count != gScan.firstCount) {
    gScan.samePointers = false;
  }
  if (gScan.calls < gScan.answerAtCall) return 0;
  *gScan.firstList = nullptr;
  *gScan.firstCount = 0;
  return 1;
}

namespace tarvo {
namespace {

TEST(RecorderScan, WaitsForTheScanToEndAndTakesItsAnswerWhereTheScanWritesIt) {
  burnSystem().recorders();  // the library started; a real scan runs to its end first
  gScan = SlowScan{};
  gScan.on = true;
  const QStringList found = burnSystem().recorders();
  gScan.on = false;
  EXPECT_TRUE(found.isEmpty());
  EXPECT_EQ(gScan.calls, gScan.answerAtCall) << "the scan was left running";
  EXPECT_TRUE(gScan.samePointers) << "the scan was asked with other storage than it writes to";
}

}  // namespace
}  // namespace tarvo
