#include <gtest/gtest.h>

#include "compile_helpers.h"

namespace velkc {
namespace {

using testing::compileMml;
using testing::expectCases;
using testing::hex;
using testing::messages;

TEST(Parameters, RateSpeedVolumeAuxAndGate) {
  expectCases({
      {"T120", "70 78"},
      {"t+-8", "74 F8"},
      {"T120,2", "70 78 F8 02"},
      {"T 120 , 2", "70 78 F8 02"},
      {"T,2", "F8 02"},
      {"T+ 3,4", "74 03 F8 04"},
      // Only spaces and tabs may follow the comma before the speed.
      {"T1,\n2", "70 01 F8 00", "Syntax error"},
      {"V15", "71 0F"},
      {"V+-1", "75 FF"},
      {"v + 2", "75 02"},
      {"V-1", "71 00", "Syntax error|Syntax error"},
      {"V300", "71 2C"},
      {"P7 p+1", "72 07 76 01"},
      {"Q200", "7B 81 48"},
      {"q", "7B 00"},
  });
}

TEST(Parameters, AtModeNoiseChannelAndDeviceMode) {
  expectCases({
      {"@3,5", "78 03 79 05"},
      {"@ 3 , 5", "78 03 79 05"},
      {"@ ,5", "79 05"},
      {"@x10", "78 10"},
      {"@O2", "F1 02"},
      {"@o 12", "F1 0C"},
      {"@c1", "FE 01"},
      // Device modes above 127 are written as varints, so the player reads what was meant.
      {"@C200", "FE 81 48"},
  });
}

TEST(Parameters, RegisterWrites) {
  expectCases({
      {"=x1B4,7", "F2 83 34 07"},
      {"= 7 : x38", "F2 07 38"},
      {"=0,1,{0a 0B}", "F6 00 01 02 0A 0B"},
      {"=8,2 , { 01021F }", "F6 08 02 03 01 02 1F"},
      {"=8,2,{}", "F6 08 02 00"},
      // A comma without a brace ends the write.
      {"=1,2, c", "F2 01 02 24"},
  });
}

TEST(Parameters, RegisterBlocksHoldAt256Values) {
  std::string values;
  for (int i = 0; i < 258; ++i) values += "5A";
  const auto out = compileMml("=0,1,{" + values + "}c");
  EXPECT_EQ(messages(out.log), "Write Data over|Write Data over");
  ASSERT_EQ(out.trackData.size(), 4u + 256 + 1);
  EXPECT_EQ(out.trackData[3], 0x00);  // 256 is written as 0
  EXPECT_EQ(out.trackData.back(), 0x24);
}

TEST(Parameters, ExtendedCommands) {
  expectCases({
      {"@@TR 4", "FF 00 04"},
      {"@@tr4", "FF 00 04"},
      {"@@LP c", "FF 01 24"},
      {"@@ed", "FF 02"},
      {"@@LX", ""},
      {"@@Xc", "24"},  // only the first byte is examined
  });
}

TEST(Parameters, UnsupportedAndUnknownAtForms) {
  expectCases({
      {"@#", "", "Syatax error [@***]"},
      {"@+3", "", "Unsupported in Velk: @+x|Syntax error"},
      {"@=", "", "Unsupported in Velk: @=x"},
      {"@^", "", "Unsupported in Velk: @^x"},
      {"@>c", "24", "Unsupported in Velk: @>x"},
      {"@X1", "", "Syatax error [@***]|Syntax error"},
  });
}

}  // namespace
}  // namespace velkc
