#include <gtest/gtest.h>

#include "platform/Collation.h"

namespace zelvor::platform {
namespace {

int Sign(int n) { return (n > 0) - (n < 0); }

// The orders both platforms must agree on, since the first board in this
// order is the one chosen.
TEST(CollationTest, PortNamesInTextOrderIgnoringCase) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"COM10", "COM3", -1},
      {"COM3", "COM5", -1},
      {"COM1", "COM10", -1},
      {"com3", "COM3", 0},
      {"COM2", "com3", -1},
      {"cOm9", "COM10", 1},
      {"/dev/ttyUSB10", "/dev/ttyUSB3", -1},
      {"/dev/ttyACM0", "/dev/ttyUSB0", -1},
      {"", "COM1", -1},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(Sign(CompareTextIgnoringCase(c.a, c.b)), c.order);
    EXPECT_EQ(Sign(CompareTextIgnoringCase(c.b, c.a)), -c.order);
  }
}

}  // namespace
}  // namespace zelvor::platform
