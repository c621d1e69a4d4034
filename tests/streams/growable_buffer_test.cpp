#include "streams/growable_buffer.h"

#include <gtest/gtest.h>

#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kestrilon::streams {
namespace {

TEST(GrowableBuffer, AppendsAcrossGrowthAndKeepsTheRest) {
  GrowableBuffer line;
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

  line.drop_front(line.size() - 3);
  EXPECT_EQ(line.view(), "qqq");
  line.append(std::string_view("\0\n", 2));
  EXPECT_EQ(line.view(), std::string_view("qqq\0\n", 5));
}

TEST(GrowableBuffer, ClearKeepsAnOrdinaryBlockAndGivesBackAHugeOne) {
  GrowableBuffer line;
  line.append(std::string(1000, 'a'));
  const char* ordinary = line.data();
  line.clear();
  EXPECT_TRUE(line.empty());
  line.append("b");
  EXPECT_EQ(line.data(), ordinary);
  EXPECT_EQ(line.view(), "b");

  line.append(std::string(3 << 20, 'c'));
  line.clear();
  EXPECT_EQ(line.data(), nullptr);
  line.append("d");
  EXPECT_EQ(line.view(), "d");
}

// The input reader keeps the start of a cut line: it moves to the front in the same block, or, once
// a long line grew the block past a mebibyte, into a small one.
TEST(GrowableBuffer, DropFrontKeepsTheRestAndGivesBackAHugeBlock) {
  GrowableBuffer block;
  block.append("done\nkept");
  const char* ordinary = block.data();
  block.drop_front(5);
  EXPECT_EQ(block.view(), "kept");
  EXPECT_EQ(block.data(), ordinary);
  block.drop_front(4);
  EXPECT_TRUE(block.empty());

  block.append(std::string(3 << 20, 'c') + "\nnext");
  block.drop_front((3 << 20) + 1);
  EXPECT_EQ(block.view(), "next");
#if defined(__GLIBC__)
  // The block the allocator handed out for what is left, with its padding.
  EXPECT_LT(malloc_usable_size(block.data()), std::size_t{1} << 20);
#endif
}

}  // namespace
}  // namespace kestrilon::streams
