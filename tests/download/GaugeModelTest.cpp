// A gauge's figures, kept apart from any window: the Windows window, the Qt
// window and the terminal's bars all draw from them.
#include "download/GaugeModel.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zelvor {
namespace {

struct GaugeCase {
  std::uint32_t maximum, position;
  int percent;
};

TEST(GaugeModelTest, PercentIsTruncatedClampedAndZeroWithoutMaximum) {
  const GaugeCase cases[] = {
      {100, 0, 0}, {100, 37, 37},   {3, 1, 33},           {3, 2, 66},  {0, 0, 0},
      {0, 5, 0},   {100, 250, 100}, {0x7F80, 0x3FC0, 50}, {1, 1, 100}, {0xFFFFFFFF, 0xFFFFFFFE, 99},
  };
  for (const auto& c : cases) {
    GaugeModel model;
    model.SetMax(c.maximum);
    model.SetPosition(c.position);
    EXPECT_EQ(model.Percent(), c.percent) << c.position << "/" << c.maximum;
    EXPECT_LE(model.Position(), c.maximum);
  }
}

TEST(GaugeModelTest, ALowerMaximumLowersThePositionAndRepaintsFollowTheRules) {
  GaugeModel model;
  EXPECT_TRUE(model.SetPosition(80));
  EXPECT_FALSE(model.SetPosition(80));
  EXPECT_TRUE(model.SetMax(50));
  EXPECT_EQ(model.Position(), 50u);
  EXPECT_EQ(model.Percent(), 100);
  EXPECT_FALSE(model.SetMax(50));
  EXPECT_TRUE(model.SetMax(1000));
  EXPECT_EQ(model.Percent(), 5);
  // 5.0% to 5.9%: the same whole percentage, nothing to paint.
  EXPECT_FALSE(model.SetPosition(59));
  EXPECT_TRUE(model.SetPosition(60));
  EXPECT_FALSE(model.SetColor(clLime));
  EXPECT_TRUE(model.SetColor(clRed));
  EXPECT_FALSE(model.SetColor(clRed));
}

}  // namespace
}  // namespace zelvor
