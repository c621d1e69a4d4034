// The reference reader's own rules: where a failure is placed in a text that may hold line feeds,
// and the failure's text.
#include "reference/parse_json.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrilon::json {
namespace {

TEST(PlaceInText, CountsBytesUpToTheByteAtFaultAfterTheLastLineFeed) {
  struct Row {
    std::string text;
    std::size_t offset;
    TextPlace place;
  };
  const Row rows[] = {
      {.text = "", .offset = 0, .place = {1, 0}},
      {.text = "abc", .offset = 2, .place = {1, 3}},
      {.text = "a\nb", .offset = 0, .place = {1, 1}},
      // A line feed at fault stands at column 0 of the line it begins.
      {.text = "a\nb", .offset = 1, .place = {2, 0}},
      {.text = "a\nb", .offset = 2, .place = {2, 1}},
      {.text = "\n\n\nxyz", .offset = 4, .place = {4, 2}},
      {.text = "\xc3\xa9x", .offset = 2, .place = {1, 3}},
      {.text = "ab\ncd\nef", .offset = 7, .place = {3, 2}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(place_in_text(row.text, row.offset), row.place) << row.text << " @" << row.offset;
  }
}

TEST(ParseErrorText, DescriptionLineAndColumn) {
  EXPECT_EQ(parse_error_text("[1,]", ParseError{ParseErrorCode::CommaBeforeClose, 3}),
            "trailing comma at line 1 column 4");
  EXPECT_EQ(parse_error_text("[1,\n\n]", ParseError{ParseErrorCode::CommaBeforeClose, 5}),
            "trailing comma at line 3 column 1");
  EXPECT_EQ(parse_error_text("", ParseError{ParseErrorCode::EndInsideValue, 0}),
            "EOF while parsing a value at line 1 column 0");
}

}  // namespace
}  // namespace kestrilon::json
