/*
 * Runs one table of strings through two JSON escapers, compact_json and put_escaped, and holds
 * both to the same expected bytes.
 */
#include "translator/string_escapes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "reference/compact_json.h"

namespace kestrilon::translator {
namespace {

using json::JsonValue;

TEST(StringEscapes, EscapesOnlyQuoteBackslashAndControls) {
  struct Row {
    std::string text;
    std::string expected;
  };
  // The fourth row passes its length, 4, because a bare literal would end at the leading NUL and
  // test an empty string.
  const Row rows[] = {
      {"plain / text", "\"plain / text\""},
      {"\"\\", "\"\\\"\\\\\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\0\x01\x0b\x1f", 4), "\"\\u0000\\u0001\\u000b\\u001f\""},
      {"\x7f\xc3\xa9\xe2\x80\xa8\xe2\x80\xa9", "\"\x7f\xc3\xa9\xe2\x80\xa8\xe2\x80\xa9\""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(testing::compact_json(JsonValue(row.text)), row.expected);
    // The escaper the findings and notices use gives the same string, piece by piece.
    std::string escaped = "\"";
    // The pieces carry no surrounding quotes, so the test adds both itself.
    put_escaped(row.text, [&](std::string_view piece) { escaped += piece; });
    EXPECT_EQ(escaped + "\"", row.expected);
  }
}

}  // namespace
}  // namespace kestrilon::translator
