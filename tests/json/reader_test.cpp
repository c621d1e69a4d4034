/*
 * Feeds small texts to the JSON reader and compares what comes out: the complete failure text with
 * its line and column, the decoded value, or the names a handler saw. Most cases go through
 * parse_json, by way of outcome where only acceptance or the failure matters. Others call
 * read_json with handlers that decode strings in place, skip nested containers or keep no values,
 * since those choices must not change what is refused or where. Helpers that decode in place work
 * on a private copy of the text and render failures from the original, because the reading
 * overwrites its input.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "json/grammar.h"
#include "outcome.h"
#include "reference/parse_json.h"
#include "support/unicode.h"

namespace kestrilon::json {
namespace {

using testing::outcome;

// One case of a table: the JSON text, and the exact string that outcome must give for it, which is
// the failure with its position or the word accepted.
struct Refusal {
  std::string text;
  std::string expected;
};

// The check does not stop at a mismatch, so one run shows every row that differs, each with its
// text.
void expect_refusals(const std::vector<Refusal>& rows) {
  for (const Refusal& row : rows)
    EXPECT_EQ(outcome(row.text), row.expected) << "text: " << row.text;
}

TEST(Reader, RefusesStructuralFaultsAtTheOffendingByte) {
  // A column is the 1-based place of the offending byte in its line, counted in bytes: in the row
  // with a two-byte letter before the trailing comma, the closing bracket is the 7th byte but the
  // 6th character. When the text ends too early, the position is that of its last byte, and the
  // empty text gives column 0. A literal cut short is an early end (tru), while a wrong byte in it
  // is refused at that byte (trux, column 4). A byte after a complete literal is judged by what
  // surrounds it: truex has trailing characters, [truex] lacks a comma or bracket.
  expect_refusals({
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[truex]", "expected `,` or `]` at line 1 column 6"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1,2}", "key must be a string at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\":1}x", "trailing characters at line 1 column 8"},
      {"{\"a\":1}{\"b\":2}", "trailing characters at line 1 column 8"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"fals3", "expected ident at line 1 column 5"},
      {"True", "expected value at line 1 column 1"},
      {"NULL", "expected value at line 1 column 1"},
      {"truex", "trailing characters at line 1 column 5"},
      {"'a'", "expected value at line 1 column 1"},
      {"[1,\f2]", "expected value at line 1 column 4"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
      {"\xc3\xa9", "expected value at line 1 column 1"},
      {"[\"\xc3\xa9\",]", "trailing comma at line 1 column 7"},
      {"[1,\n]", "trailing comma at line 2 column 1"},
  });
}

// Whitespace between tokens takes a different path through the reader than compact text, so the
// same faults are tried with whitespace at each place where it can stand.
TEST(Reader, RefusesStructuralFaultsAmongWhitespace) {
  expect_refusals({
      {"[1 ,]", "trailing comma at line 1 column 5"},
      {"[1, ]", "trailing comma at line 1 column 5"},
      {"[1,\t", "EOF while parsing a value at line 1 column 4"},
      {"[1 ", "EOF while parsing a list at line 1 column 3"},
      {"[ ,1]", "expected value at line 1 column 3"},
      {"[1, ,2]", "expected value at line 1 column 5"},
      {"[1,,2]", "expected value at line 1 column 4"},
      {"[1 x]", "expected `,` or `]` at line 1 column 4"},
      {"[\n", "EOF while parsing a list at line 2 column 0"},
      {"{ }x", "trailing characters at line 1 column 4"},
      {"{\"a\" ", "EOF while parsing an object at line 1 column 5"},
      {"{\"a\" :", "EOF while parsing a value at line 1 column 6"},
      {"{\"a\": ", "EOF while parsing a value at line 1 column 6"},
      {"{\"a\":1 ", "EOF while parsing an object at line 1 column 7"},
      {"{\"a\":1, ", "EOF while parsing a value at line 1 column 8"},
      {"{\"a\":1 , }", "trailing comma at line 1 column 10"},
      {"{\"a\":1, 2}", "key must be a string at line 1 column 9"},
      {"{\"a\":1 x}", "expected `,` or `}` at line 1 column 8"},
      {"{ 1:2}", "key must be a string at line 1 column 3"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"\r\n [ ] \t", "accepted"},
      {" { \"a\" : [ 1 , true , null , \"x\" , { } , [ ] ] , \"b\" :\n-0.5e3 } ", "accepted"},
  });
}

// Decodes every string in place and skips every container inside the top-level value, as a reader
// that keeps only a few members does: the text changes under the grammar as it reads, and skipped
// containers are read by a grammar of their own.
class InPlaceSkippingHandler : public DiscardingHandler {
 public:
  // Keys and values share one sink. Nothing reads it afterwards, so each string may replace the
  // one before.
  InPlaceString* string_begin() { return &string_; }
  InPlaceString* key_begin() { return &string_; }
  // True only while no kept container is open. The top-level container raises depth_ to 1 until it
  // ends, so the containers inside it are declined.
  bool keeps_container(bool) { return depth_ == 0; }
  void array_begin() { ++depth_; }
  void array_end() { --depth_; }
  void object_begin() { ++depth_; }
  void object_end() { --depth_; }

 private:
  InPlaceString string_;
  int depth_ = 0;
};

// Like outcome, but through the in-place handler. The failure text is made from the untouched text
// and not from bytes: an escape decoded in place could leave a line feed in the buffer that would
// be counted as a line.
std::string outcome_in_place(const std::string& text) {
  std::vector<char> bytes(text.begin(), text.end());
  InPlaceSkippingHandler handler;
  auto failure = read_json(std::span<char>(bytes), handler);
  return failure ? parse_error_text(text, *failure) : std::string("accepted");
}

// Keeps the names of members and lets every string value go by unkept, which the grammar reads
// for a sink of either kind as a string that goes nowhere.
template <class Sink>
class NameKeepingHandler : public DiscardingHandler {
 public:
  // A null sink means that the value is not kept. string_end is still called for it, and the mark
  // it adds shows where in the order of members the value was read.
  Sink* string_begin() { return nullptr; }
  void string_end() { names_ += "(value)"; }
  Sink* key_begin() {
    // A std::string sink is appended to, so without the clear each name would begin with all the
    // names before it. The in-place sink needs no such step.
    if constexpr (std::is_same_v<Sink, std::string>) name_.clear();
    return &name_;
  }
  void key_end() {
    if constexpr (std::is_same_v<Sink, std::string>) {
      names_ += name_;
    } else {
      // The name is copied out as soon as its key ends, because the next key uses the same name_.
      names_.append(name_.decoded.data(), name_.decoded.size());
    }
    names_ += ':';
  }

  const std::string& names() const { return names_; }

 private:
  Sink name_{};
  std::string names_;
};

// Gives the record of names and values if the text is accepted, and otherwise the failure text, so
// that one expected string serves for both kinds of row. As the sink may decode in place, the
// reading gets a copy and the failure is rendered from the original.
template <class Sink>
std::string names_or_failure(const std::string& text) {
  std::vector<char> bytes(text.begin(), text.end());
  NameKeepingHandler<Sink> handler;
  auto failure = read_json(std::span<char>(bytes), handler);
  return failure ? parse_error_text(text, *failure) : handler.names();
}

// Strings that are not kept are checked all the same, their faults reported where a kept string's
// would be, and the strings that are kept around them come out whole.
TEST(Reader, StringsNotKeptAreCheckedAlike) {
  struct Row {
    std::string text;
    std::string expected;  // the names of the members in order, or the failure
  };
  // In the first row the member c holds an array of two strings, so two marks follow its name. In
  // the row with the bad escape \q, the 18th byte opens the string, the backslash is the 19th and
  // the q, which is reported, the 20th.
  const Row rows[] = {
      {R"({"a":"x","b\n":"\u00e9\n\ud83d\ude00 y","c":["\t",""]})",
       "a:(value)b\n:(value)c:(value)(value)"},
      {R"({"\u0061\"":"v"})", "a\":(value)"},
      {R"({"a":"plain","b":"\q"})", "invalid escape at line 1 column 20"},
      {R"({"a":"\ud800x","b":1})", "unexpected end of hex escape at line 1 column 13"},
      {"{\"a\":\"ta\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
      {R"({"a":"\u12)", "EOF while parsing a string at line 1 column 10"},
      {R"({"a":"abc)", "EOF while parsing a string at line 1 column 9"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(names_or_failure<std::string>(row.text), row.expected) << row.text;
    EXPECT_EQ(names_or_failure<InPlaceString>(row.text), row.expected) << "in place: " << row.text;
    // A row that expects a failure is known by the position in its text. For these the ordinary
    // reader, which keeps its strings, must give the same failure, which ties the unkept reading
    // to the kept one.
    if (row.expected.find(" at line ") != std::string::npos) {
      EXPECT_EQ(outcome(row.text), row.expected) << row.text;
    }
  }
}

// The line of a failure counts the raw line feeds before it, which only whitespace can hold, and
// the one it is reported at; never the line feeds that escapes decode to, in place or not.
TEST(Reader, PositionsCountRawLineFeedsOnly) {
  const Refusal rows[] = {
      {"\"\\n\"\n\nx", "trailing characters at line 3 column 1"},
      {"[\"\\n\\n\", tr\nue]", "expected ident at line 2 column 0"},
      {"\"\\n\\q\"", "invalid escape at line 1 column 5"},
      {"\"\\n\\\n\"", "invalid escape at line 2 column 0"},
      {"{\"a\":\"\\n\",\"b\":\"\\n\\u12x4\"}", "invalid escape at line 1 column 23"},
      {"\"\\u\n123\"", "invalid escape at line 2 column 3"},
      {"\"\\u1\n", "EOF while parsing a string at line 2 column 0"},
      {"\"\\u\n\n\n", "EOF while parsing a string at line 4 column 0"},
      {"\"\\ud800\n\"", "unexpected end of hex escape at line 2 column 0"},
      {"\"\\ud800\\\n", "unexpected end of hex escape at line 2 column 0"},
      {"\"\\ud800\\u\n\"", "EOF while parsing a string at line 2 column 1"},
      {"\"\\n\"\n\"", "trailing characters at line 2 column 1"},
      {"-\n", "invalid number at line 2 column 0"},
      {"1.\n", "invalid number at line 2 column 0"},
      {"1e\n", "invalid number at line 2 column 0"},
      {"1e+\n", "invalid number at line 2 column 0"},
      {"n\nll", "expected ident at line 2 column 0"},
      {"\n[\n\"\\n\"\n,\n\"a\nb\"]",
       "control character (\\u0000-\\u001F) found while parsing a string at line 6 column 0"},
      {"{\"k\":[\n1,\n\"\\n\"\n],\n\"e\":\"\\n\"\n}\nx", "trailing characters at line 7 column 1"},
      {"{\"k\":{\"\\n\":\n\"\\n\",\n\"x\":[\n\"\\n\\n\\n\", 1\n 2]}}",
       "expected `,` or `]` at line 5 column 2"},
      {"{\n\"k\"\n:\n[[\n[\n]\n]\n,\n{\n\"\\n\"\n:\n\"\\r\\n\"\n}\n,\ntrue\n]\n,\n\"e\"\n:"
       "\n\"\\n\\u000a\\n\"\n\n}\n\n}",
       "trailing characters at line 24 column 1"},
  };
  for (const Refusal& row : rows) {
    EXPECT_EQ(outcome(row.text), row.expected) << "text: " << row.text;
    // Here decoded line feeds are written into the very buffer being read, and nested containers
    // are skipped, yet the position must stay the same.
    EXPECT_EQ(outcome_in_place(row.text), row.expected) << "in place: " << row.text;
  }
}

TEST(Reader, RefusesStringFaultsAtTheOffendingByte) {
  expect_refusals({
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {std::string("\"a\0b\"", 5),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\", "EOF while parsing a string at line 1 column 2"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\u12\" ", "invalid escape at line 1 column 7"},
      {"\"\\u00e\"", "invalid escape at line 1 column 7"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800", "EOF while parsing a string at line 1 column 7"},
      {"\"\\ud800\\", "EOF while parsing a string at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\ud800\\u00", "EOF while parsing a string at line 1 column 11"},
      {"\"\\ud800\\u00zz\"", "invalid escape at line 1 column 13"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800\\ud800\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"{\"a\\q\":1}", "invalid escape at line 1 column 5"},
  });
}

TEST(Reader, AcceptsStringsAndDecodesEscapes) {
  struct Row {
    std::string text;
    std::string expected;
  };
  // The pair d83d and de00 joins to 0x10000 + (0x3d << 10) + 0x200 = 0x1f600, four bytes in UTF-8.
  // The byte 0x7f and raw UTF-8 pass unchanged, as only bytes below 0x20 count as control
  // characters. The last row has long plain runs on both sides of an escape, so that the pieces
  // must be joined in order.
  const Row rows[] = {
      {"\"\"", ""},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
      {"\"\\u0000\"", std::string(1, '\0')},
      {"\"\\u00e9\\u00E9\"", "\xc3\xa9\xc3\xa9"},
      {"\"\\u20ac\"", "\xe2\x82\xac"},
      {"\"\\ud83d\\ude00\"", "\xf0\x9f\x98\x80"},
      {"\"\\uDBFF\\uDFFF\"", "\xf4\x8f\xbf\xbf"},
      {"\"a\x7f\xc3\xa9\xe2\x80\xa8\"", "a\x7f\xc3\xa9\xe2\x80\xa8"},
      {"\"" + std::string(100, 'x') + "\\n" + std::string(37, 'y') + "\"",
       std::string(100, 'x') + "\n" + std::string(37, 'y')},
  };
  for (const Row& row : rows) {
    auto result = parse_json(row.text);
    // Stops the test on a refusal, because value() is used on the next line.
    ASSERT_TRUE(result) << row.text << ": " << parse_error_text(row.text, result.error());
    EXPECT_EQ(result.value().as_string(), row.expected) << row.text;
  }
}

// Every byte in every place of a \u group: a hexadecimal digit of either case counts at its
// place, anything else refuses the group, at its fourth byte.
TEST(Reader, ReadsEveryByteInEveryPlaceOfAHexGroup) {
  for (int place = 0; place < 4; ++place) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string group = "0041";
      // Only one byte differs from the sound group 0041, so a refusal can come from that byte
      // alone. A quotation mark or a backslash put here is also taken as part of the group and
      // does not end the string.
      group[static_cast<std::size_t>(place)] = static_cast<char>(byte);
      auto result = parse_json("\"\\u" + group + "\"");
      const int digit = byte >= '0' && byte <= '9'   ? byte - '0'
                        : byte >= 'a' && byte <= 'f' ? byte - 'a' + 10
                        : byte >= 'A' && byte <= 'F' ? byte - 'A' + 10
                                                     : -1;
      if (digit < 0) {
        ASSERT_FALSE(result) << "byte " << byte << " at place " << place;
        // The quote, the backslash and the u take offsets 0 to 2 and the group 3 to 6, so the
        // offset is 6 whichever place holds the bad byte.
        EXPECT_EQ(result.error().code, ParseErrorCode::EscapeInvalid) << byte << " at " << place;
        // At the group's fourth byte, a raw line feed in it or not.
        EXPECT_EQ(result.error().offset, 6u) << byte << " at " << place;
        continue;
      }
      ASSERT_TRUE(result) << "byte " << byte << " at place " << place;
      // Clears the four bits of the changed place and puts the digit there. For f at place 2 the
      // shift is 4: 0x0041 becomes 0x0001, then 0x00f1. With the other digits of 0041 left alone,
      // no result falls in the surrogate range d800 to dfff, so each unit stands for a character
      // by itself.
      const unsigned unit = (0x0041u & ~(0xFu << (12 - 4 * place))) |
                            (static_cast<unsigned>(digit) << (12 - 4 * place));
      char utf8[4];
      EXPECT_EQ(result.value().as_string(), std::string(utf8, unicode::encode_utf8(unit, utf8)))
          << byte << " at " << place;
    }
  }
}

TEST(Reader, NestingBudgetCountsOpenContainersOnly) {
  // Builds depth openings around a single 0, with as many closings. An opening that holds two
  // containers, such as an array with an object in it, counts twice against the budget.
  auto nested = [](const std::string& open, const std::string& close, int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += "0";
    for (int i = 0; i < depth; ++i) text += close;
    return text;
  };
  // 127 open containers are the most that are accepted, whether arrays, objects or both in turn.
  EXPECT_EQ(outcome(nested("[", "]", 127)), "accepted");
  EXPECT_EQ(outcome(nested("{\"\":", "}", 127)), "accepted");
  EXPECT_EQ(outcome(nested("[{\"k\":", "}]", 63) + ""), "accepted");         // 126 open
  EXPECT_EQ(outcome("[" + nested("[{\"k\":", "}]", 63) + "]"), "accepted");  // 127 open
  EXPECT_EQ(outcome(nested("[", "]", 128)), "recursion limit exceeded at line 1 column 128");
  // The refusal comes at the first opening beyond the budget, so a 129th changes nothing.
  EXPECT_EQ(outcome(std::string(129, '[')), "recursion limit exceeded at line 1 column 128");
  // The 128th opening is an object after 127 arrays: refused at its own byte.
  EXPECT_EQ(outcome(std::string(127, '[') + "{"), "recursion limit exceeded at line 1 column 128");
  // The object uses one place of the budget, so the last of the 127 arrays is the 128th opening.
  // It stands after the five bytes of the object's start, at column 5 + 127 = 132.
  EXPECT_EQ(outcome("{\"a\":" + std::string(127, '[')),
            "recursion limit exceeded at line 1 column 132");

  // Far more containers than the budget, but never more than two open at once: this fails if
  // closing one does not give its place back.
  std::string siblings = "[";
  for (int i = 0; i < 100000; ++i) siblings += i == 0 ? "[]" : ",[]";
  siblings += "]";
  auto result = parse_json(siblings);
  ASSERT_TRUE(result);
  EXPECT_EQ(result.value().as_array().size(), 100000u);
}

TEST(Reader, ReadsEveryKindAroundJsonWhitespace) {
  auto result =
      parse_json(" \t\r\n{\"n\":null,\"t\":true,\"f\":false,\"a\":[ ],\"o\":{ },\"s\":\"x\"} \n");
  ASSERT_TRUE(result);
  const JsonValue& value = result.value();
  EXPECT_TRUE(value.get_member("n")->is_null());
  EXPECT_TRUE(value.get_member("t")->as_boolean());
  EXPECT_FALSE(value.get_member("f")->as_boolean());
  EXPECT_TRUE(value.get_member("a")->as_array().empty());
  EXPECT_TRUE(value.get_member("o")->as_object().empty());
  EXPECT_EQ(value.get_member("s")->as_string(), "x");
  // A missing name gives a null pointer, and so does asking a value that is not an object, as the
  // next check does with a string.
  EXPECT_EQ(value.get_member("missing"), nullptr);
  EXPECT_EQ(value.get_member("s")->get_member("s"), nullptr);
}

TEST(Reader, ObjectsKeepTheLastValueOfAKeyInByteOrder) {
  auto result = parse_json(R"({"b":1,"a":2,"\u0061":3,"A":4,"ab":5,"\u00e9":6,"b":7,"":8})");
  ASSERT_TRUE(result);
  const JsonObject& object = result.value().as_object();
  std::vector<std::string> keys;
  for (const auto& member : object.members()) keys.push_back(member.first);
  // The order is by the bytes of the decoded name: the empty name first, A (0x41) before a (0x61),
  // a before the longer ab, and the two-byte letter, starting with 0xc3, last.
  EXPECT_EQ(keys, (std::vector<std::string>{"", "A", "a", "ab", "b", "\xc3\xa9"}));
  EXPECT_EQ(object.find("a")->as_number(), JsonNumber::from_unsigned(3));
  EXPECT_EQ(object.find("b")->as_number(), JsonNumber::from_unsigned(7));

  // A zero byte within a name does not end it, so these are two different keys. The lookup passes
  // the length 3 because the literal alone would be cut to a.
  auto with_nul = parse_json(R"({"a\u0000b":1,"a":2})");
  ASSERT_TRUE(with_nul);
  EXPECT_EQ(with_nul.value().as_object().size(), 2u);
  EXPECT_NE(with_nul.value().get_member(std::string_view("a\0b", 3)), nullptr);
}

TEST(Reader, LargeObjectsArraysAndStringsRead) {
  std::string object = "{";
  // The names come in falling number, k99999 down to k0, so the members have to be put in order on
  // a large scale; k0, read last, must end up first.
  for (int i = 0; i < 100000; ++i)
    object += (i ? ",\"k" : "\"k") + std::to_string(99999 - i) + "\":1";
  object += "}";
  auto objects = parse_json(object);
  ASSERT_TRUE(objects);
  EXPECT_EQ(objects.value().as_object().size(), 100000u);
  EXPECT_EQ(objects.value().as_object().members().front().first, "k0");

  // One plain run of ten million bytes, whose size must come out whole.
  std::string text = "\"" + std::string(10'000'000, 'a') + "\"";
  auto strings = parse_json(text);
  ASSERT_TRUE(strings);
  EXPECT_EQ(strings.value().as_string().size(), 10'000'000u);
}

}  // namespace
}  // namespace kestrilon::json
