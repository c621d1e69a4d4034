// The compact form of any value, which the tests hold the program's records to.
#include "compact_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/reader.h"

namespace kestrilon::translator::testing {
namespace {

using json::JsonValue;

// Each text is parsed, written, compared and parsed again. The keys come in as b, a, c and go out
// as a, b, c. `1.0` and `-0.0` keep their fraction, as without it they would read back as
// integers. The single numbers are the largest unsigned and lowest signed 64-bit integers and the
// smallest positive double.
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
  // The opening bracket is call 1 and is accepted; `true` is call 2 and is refused. The comma, the
  // null and the closing bracket must not follow.
  bool finished = write_compact_json(JsonValue(JsonValue::Array{JsonValue(true), JsonValue()}),
                                     [&](std::string_view) { return ++calls < 2; });
  EXPECT_FALSE(finished);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace kestrilon::translator::testing
