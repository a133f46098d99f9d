#include <gtest/gtest.h>

#include "compile_helpers.h"

namespace velkc {
namespace {

using testing::compileMml;
using testing::expectCases;
using testing::hex;
using testing::messages;

TEST(Loops, BeginEndAndBreak) {
  expectCases({
      {"[3 c ]", "6E 02 24 6F"},
      {"/: c :/", "6E 01 24 6F"},
      {"/:4c:/", "6E 03 24 6F"},
      {"[ c / d ]", "6E 01 24 EE 26 6F"},
      {"[x10", "6E 0F"},
      {"[0", "6E FF"},
      {"[ \n 2 c]", "6E 01 24 6F"},
      {"[[c]2]", "6E 01 6E 01 24 6F 6F", "Syntax error"},
      {":c", "24", "Syntax error [:***]"},
      {"]]", "6F 6F"},
  });
}

TEST(Subroutines, DefinitionCallAndReturn) {
  expectCases({
      {"$$SUB c ; $SUB", "24 6F F5 04"},
      {"\\\\SUB c ; \\SUB", "24 6F F5 04"},
      {"$\\SUB c ; $SUB", "24 6F F5 04"},
      // The flag is one switch: a second ';' ends the track.
      {"$$SUB c ; ;", "24 6F 7F"},
      {"$$A $$B c ; ;", "24 6F 7F"},
      {"c ;", "24 7F"},
      // A blank between '$' and the name is a label error.
      {"$$A c; $ A", "24 6F 2D", "Label error"},
  });
}

TEST(Jumps, BackwardJumpsAndTrackStarts) {
  expectCases({
      {"**TOP c *TOP", "24 F4 03"},
      {"** TOP c *TOP", "24 F4 03"},
      {"*TOP", "", ""},
      {"**TOP c @T 1,2,TOP", "24 F3 01 02 05"},
      {"**TOP c @t1 ; 2 ; TOP", "24 F3 01 02 05"},
      {"**TOP c @T 1,2,NONE", "24"},
      {"**TOP c @T 1,2,top", "24 70 00 72 00", "Label error"},  // then t, o, p
      {"c* X", "24", "Label error|Syntax error"},
  });
}

TEST(SongJumpAndRedirect, WriteTheirNumbers) {
  expectCases({
      {"@P 3", "F0 03"},
      {"@ p200", "F0 81 48"},
      {"%1,V100", "F7 01 71 64"},
      {"%-1 ,c", "F7 FF 24"},
      {"%1 V100", "F7 01", "Syntax error|Syntax error|Syntax error"},
  });
}

}  // namespace
}  // namespace velkc
