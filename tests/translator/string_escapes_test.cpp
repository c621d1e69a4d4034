#include "translator/string_escapes.h"

#include <gtest/gtest.h>

#include <string>

#include "compact_json.h"

namespace kestrilon::translator {
namespace {

using json::JsonValue;

TEST(StringEscapes, EscapesOnlyQuoteBackslashAndControls) {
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
  for (const Row& row : rows) EXPECT_EQ(testing::compact_json(JsonValue(row.text)), row.expected);
}

// The escaper that works a block at a time, held against the pieces, which find one special byte
// after another: a special byte at every place of texts long enough to cross the 16-byte blocks
// and the last bytes escaped from a copy, alone or starting a run of specials to the text's end.
TEST(StringEscapes, BlockWiseEscapesMatchThePieces) {
  const char specials[] = {'"', '\\', '\n', '\r', '\t', '\x01', '\x1f', '\0'};
  streams::LineBuffer escaped;
  auto expect_same = [&](const std::string& text) {
    escaped.clear();
    append_escaped(text, escaped);
    std::string pieces;
    auto put = [&](std::string_view piece) {
      pieces += piece;
      return true;
    };
    write_escaped_pieces(text, put);
    ASSERT_EQ(escaped.view(), pieces) << ::testing::PrintToString(text);
    ASSERT_EQ("\"" + pieces + "\"", testing::compact_json(JsonValue(text)))
        << ::testing::PrintToString(text);
  };
  for (std::size_t length = 1; length <= 70; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (std::size_t first = 0; first < std::size(specials); ++first) {
        std::string text(length, 'a');
        text[at] = specials[first];
        expect_same(text);
        for (std::size_t i = at; i < length; ++i) {
          text[i] = specials[(first + i) % std::size(specials)];
        }
        expect_same(text);
        if (HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace kestrilon::translator
