// JSON's four white-space bytes, each in every place where the grammar allows white space: each
// must be passed over there, so that what follows decides the failure, while any other byte is at
// fault where it stands. The rows end in a fault right after the white space, so that the failure
// tells a passed-over byte from one taken for a token.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/grammar.h"
#include "json/parse_error.h"
#include "reference/padded_copy.h"

namespace kestrilon::json {
namespace {

// Declines every container, so that all of them are read by the grammar that checks what a
// handler does not keep.
struct DecliningHandler : DiscardingHandler {
  bool keeps_container(bool) { return false; }
};

std::string shown(const std::optional<ParseError>& failure) {
  if (!failure) return "accepted";
  return std::string(description(failure->code)) + " at " + std::to_string(failure->offset);
}

// The failure of `text` as every reading of it gives it, compact or padded, with each container
// kept or declined; a mismatch between them shows as the two failures.
std::string read_every_way(const std::string& text) {
  DiscardingHandler keeping;
  DecliningHandler declining;
  const std::string plain = shown(read_json(std::string_view(text), keeping));
  PaddedCopy padded(text);
  PaddedCopy padded_again(text);
  const std::string others[] = {shown(read_json(std::string_view(text), declining)),
                                shown(read_json(padded.padded(), keeping)),
                                shown(read_json(padded_again.padded(), declining))};
  for (const std::string& other : others) {
    if (other != plain) return plain + " / " + other;
  }
  return plain;
}

TEST(WhiteSpace, EachByteIsPassedOverWhereverTheGrammarAllowsIt) {
  // `_` stands where the white space goes.
  struct Row {
    std::string text;
    std::string failure;
  };
  const Row rows[] = {
      {"_", "EOF while parsing a value at 0"},
      {"_x", "expected value at 1"},
      {"1_x", "trailing characters at 2"},
      {"[_", "EOF while parsing a list at 1"},
      {"[_x]", "expected value at 2"},
      {"[1_", "EOF while parsing a list at 2"},
      {"[1_x]", "expected `,` or `]` at 3"},
      {"[1,_", "EOF while parsing a value at 3"},
      {"[1,_]", "trailing comma at 4"},
      {"[1,_x]", "expected value at 4"},
      {"{_", "EOF while parsing an object at 1"},
      {"{_1}", "key must be a string at 2"},
      {"{\"a\"_", "EOF while parsing an object at 4"},
      {"{\"a\"_1}", "expected `:` at 5"},
      {"{\"a\":_", "EOF while parsing a value at 5"},
      {"{\"a\":_x}", "expected value at 6"},
      {"{\"a\":1_", "EOF while parsing an object at 6"},
      {"{\"a\":1_x}", "expected `,` or `}` at 7"},
      {"{\"a\":1,_", "EOF while parsing a value at 7"},
      {"{\"a\":1,_}", "trailing comma at 8"},
      {"{\"a\":1,_2}", "key must be a string at 8"},
      {"_{_\"a\"_:_[_1_,_\"s\"_,_[_]_,_{_}_]_,_\"b\"_:_{_\"c\"_:_null_}_}_", "accepted"},
  };
  for (const Row& row : rows) {
    for (const char white : {' ', '\t', '\n', '\r'}) {
      std::string text = row.text;
      for (char& c : text) {
        if (c == '_') c = white;
      }
      EXPECT_EQ(read_every_way(text), row.failure)
          << ::testing::PrintToString(text) << " (white space " << int{white} << ")";
    }
    // Form feed and vertical tab are no JSON white space: either is at fault where it stands.
    const std::size_t place = row.text.find('_');
    for (const char other : {'\f', '\v'}) {
      std::string text = row.text;
      text[place] = other;
      const std::string failure = read_every_way(text);
      EXPECT_EQ(failure.substr(failure.rfind(' ') + 1), std::to_string(place))
          << ::testing::PrintToString(text) << " gave " << failure;
    }
  }
}

}  // namespace
}  // namespace kestrilon::json
