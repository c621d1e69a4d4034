/*
 * Pins down which characters trim_white_space removes from the ends of a line, and that its result
 * is a view into the caller's bytes, not a copy.
 */
#include "translator/trim.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrilon::translator {
namespace {

TEST(TrimWhiteSpace, RemovesExactlyTheWhiteSpaceSetAtBothEnds) {
  // Every member of the set, in UTF-8.
  const std::string members[] = {
      "\t",           "\n",           "\v",
      "\f",           "\r",           " ",
      "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80",
      "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82",
      "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85",
      "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88",
      "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8",
      "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f",
      "\xe3\x80\x80",
  };
  ASSERT_EQ(std::size(members), 25u);
  for (const std::string& space : members) {
    // Two copies in front show that trimming repeats until something else is met.
    EXPECT_EQ(trim_white_space(space + space + "{}" + space), "{}") << "member " << space;
    EXPECT_EQ(trim_white_space(space), "") << "member " << space;
  }
  // Neighbours of the set stay, at either end.
  const std::string strangers[] = {
      "\x1c",         "\x1f",         "\xe1\xa0\x8e", "\xe2\x80\x8b", "\xef\xbb\xbf", "\xc2\x84",
      "\xe2\x80\xa7", "\xe2\x80\xb0", "\xe2\x81\x9e", "\xe3\x80\x81", "\xc2\xa1",
  };
  // Many of these share their leading bytes with a member, so a match on part of a sequence would
  // fail here.
  for (const std::string& other : strangers) {
    EXPECT_EQ(trim_white_space(" " + other + "x" + other + " "), other + "x" + other)
        << "stranger " << other;
  }
  EXPECT_EQ(trim_white_space(""), "");
  // White space between other characters stays.
  EXPECT_EQ(trim_white_space("a \xc2\xa0 b"), "a \xc2\xa0 b");
}

TEST(TrimWhiteSpace, ReturnsAViewIntoTheLine) {
  std::string line = "\xe3\x80\x80[1]\r";
  std::string_view trimmed = trim_white_space(line);
  // The ideographic space takes three bytes, so the view starts at offset 3 and covers "[1]"
  // without the carriage return.
  EXPECT_EQ(trimmed.data(), line.data() + 3);
  EXPECT_EQ(trimmed.size(), 3u);
}

}  // namespace
}  // namespace kestrilon::translator
