#include "translator/compact_json.h"

#include <gtest/gtest.h>

#include "json/reader.h"

namespace kestrilon::translator {
namespace {

using json::JsonValue;

TEST(CompactJson, EscapesOnlyQuoteBackslashAndControls) {
  struct Row {
    std::string text;
    std::string expected;
  };
  const Row rows[] = {
      {"plain / text", "\"plain / text\""},
      {"\"\\", "\"\\\"\\\\\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\0\x01\x0b\x1f", 4), "\"\\u0000\\u0001\\u000b\\u001f\""},
      {"\x7f\xc3\xa9\xe2\x80\xa8\xe2\x80\xa9", "\"\x7f\xc3\xa9\xe2\x80\xa8\xe2\x80\xa9\""},
  };
  for (const Row& row : rows) EXPECT_EQ(compact_json(JsonValue(row.text)), row.expected);
}

TEST(CompactJson, WritesEveryKindWithoutWhiteSpaceAndReadsBack) {
  struct Row {
    const char* text;
    const char* expected;
  };
  const Row rows[] = {
      {R"({ "b" : [ 1 , -2 , 1.5 , -0.0 , 1e300 , 1.0 ] , "a" : { "x" : null , "y" : false } , "c" : true })",
       R"({"a":{"x":null,"y":false},"b":[1,-2,1.5,-0.0,1e+300,1.0],"c":true})"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"\"\"", "\"\""},
      {"5e-324", "5e-324"},
  };
  for (const Row& row : rows) {
    auto value = json::parse_json(row.text);
    ASSERT_TRUE(value) << row.text;
    std::string compact = compact_json(value.value());
    EXPECT_EQ(compact, row.expected);
    auto again = json::parse_json(compact);
    ASSERT_TRUE(again) << compact;
    EXPECT_EQ(again.value(), value.value()) << compact;
  }
}

TEST(CompactJson, PiecesSplitStringsAtEscapesAndStopOnFailure) {
  std::vector<std::string> pieces;
  auto collect = [&](std::string_view piece) {
    pieces.emplace_back(piece);
    return true;
  };
  write_compact_json(JsonValue(std::string("ab\ncd")), collect);
  EXPECT_EQ(pieces, (std::vector<std::string>{"\"", "ab", "\\n", "cd", "\""}));

  int calls = 0;
  bool finished = write_compact_json(JsonValue(JsonValue::Array{JsonValue(true), JsonValue()}),
                                     [&](std::string_view) { return ++calls < 2; });
  EXPECT_FALSE(finished);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace kestrilon::translator
