/*
 * Checks that LineBuffer keeps its bytes exactly through growth, truncation and clearing, and when
 * clearing keeps or gives up its memory.
 */
#include "streams/line_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrilon::streams {
namespace {

TEST(LineBuffer, AppendsAcrossGrowthAndTruncates) {
  LineBuffer line;
  EXPECT_TRUE(line.empty());
  line.append("");
  EXPECT_TRUE(line.empty());

  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string piece = std::to_string(i) + ",";
    line.append(piece);
    expected += piece;
  }
  line.append(std::string(300000, 'q'));
  expected += std::string(300000, 'q');
  EXPECT_EQ(line.view(), expected);

  // Seven bytes are the four digits and the three commas between them, so the cut leaves no
  // trailing comma.
  line.truncate(7);
  EXPECT_EQ(line.view(), "0,1,2,3");
  line.append(std::string_view("\0\n", 2));
  EXPECT_EQ(line.view(), std::string_view("0,1,2,3\0\n", 9));
}

TEST(LineBuffer, ClearKeepsAnOrdinaryBlockAndGivesBackAHugeOne) {
  LineBuffer line;
  line.append(std::string(1000, 'a'));
  const char* ordinary = line.data();
  line.clear();
  EXPECT_TRUE(line.empty());
  line.append("b");
  EXPECT_EQ(line.data(), ordinary);
  EXPECT_EQ(line.view(), "b");

  // Three mebibytes, unlike the 1000 bytes above, make clear() give the block up, leaving data()
  // null.
  line.append(std::string(3 << 20, 'c'));
  line.clear();
  EXPECT_EQ(line.data(), nullptr);
  line.append("d");
  EXPECT_EQ(line.view(), "d");
}

}  // namespace
}  // namespace kestrilon::streams
