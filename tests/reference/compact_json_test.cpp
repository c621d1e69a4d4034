// The compact form of any value, which the tests hold the program's records to.
#include "reference/compact_json.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "reference/parse_json.h"

namespace kestrilon::translator::testing {
namespace {

using json::JsonValue;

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

// A string goes out as runs and escapes; whichever piece its writer refuses, writing stops there
// and says so.
TEST(CompactJson, EscapedPiecesStopAtTheFirstRefusedPiece) {
  const std::string text = "ab\ncd\"";
  const std::vector<std::string> all = {"ab", "\\n", "cd", "\\\""};
  for (std::size_t refused = 0; refused < all.size(); ++refused) {
    std::vector<std::string> pieces;
    auto put = [&](std::string_view piece) {
      pieces.emplace_back(piece);
      return pieces.size() <= refused;
    };
    EXPECT_FALSE(write_escaped_pieces(text, put)) << "refused piece " << refused;
    EXPECT_EQ(pieces, std::vector<std::string>(
                          all.begin(), all.begin() + static_cast<std::ptrdiff_t>(refused) + 1));
  }
  std::vector<std::string> pieces;
  auto put = [&](std::string_view piece) {
    pieces.emplace_back(piece);
    return true;
  };
  EXPECT_TRUE(write_escaped_pieces(text, put));
  EXPECT_EQ(pieces, all);
}

}  // namespace
}  // namespace kestrilon::translator::testing
