#include "download/StatusTexts.h"

#include <gtest/gtest.h>

namespace zelvor::testing {
namespace {

TEST(HexAddressTextTest, UpperCaseAtLeastFourDigits) {
  EXPECT_EQ(status_text::HexAddressText(0x20), "$0020");
  EXPECT_EQ(status_text::HexAddressText(0x7f78), "$7F78");
  EXPECT_EQ(status_text::HexAddressText(0x12345), "$12345");
}

}  // namespace
}  // namespace zelvor::testing
