#include "kernels/kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "support/unicode.h"

namespace kestrilon::kernels {

// Found by GoogleTest's printer through the type's namespace, to name a version in messages.
void PrintTo(const Utf8Version& version, std::ostream* os);
void PrintTo(const Utf8Version& version, std::ostream* os) {
  *os << version.name;
}

namespace {

// Checks `text` through a heap block of exactly its size, so that a read past the end of the
// view shows under the address sanitizer.
bool check_exact(std::string_view text) {
  const auto copy = std::make_unique<char[]>(text.size());
  text.copy(copy.get(), text.size());
  return is_valid_utf8(std::string_view(copy.get(), text.size()));
}

// Each shape is checked alone, then at the start, in the middle and at the end of ASCII runs of
// 0 to 33 bytes, which moves it across every position of a block of the chosen check: 32 bytes
// for AVX2, 16 for SSE2 and NEON, an 8-byte word elsewhere.
void expect_everywhere(std::string_view shape, bool valid) {
  EXPECT_EQ(check_exact(shape), valid) << testing::PrintToString(std::string(shape));
  for (std::size_t before = 0; before <= 33; ++before) {
    for (const std::size_t after :
         {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{17}}) {
      const std::string text =
          std::string(before, 'a') + std::string(shape) + std::string(after, 'z');
      ASSERT_EQ(check_exact(text), valid) << testing::PrintToString(std::string(shape)) << " after "
                                          << before << " before " << after << " ASCII bytes";
    }
  }
}

TEST(Utf8, AcceptsWellFormedCharacters) {
  const char* const valid[] = {
      "",
      "plain ASCII with \x7f and \x01",
      "\xc2\x80",          // U+0080, the smallest two-byte form
      "\xdf\xbf",          // U+07FF
      "\xe0\xa0\x80",      // U+0800, the smallest three-byte form
      "\xed\x9f\xbf",      // U+D7FF, just below the surrogates
      "\xee\x80\x80",      // U+E000, just above them
      "\xef\xbf\xbf",      // U+FFFF
      "\xef\xbb\xbf",      // U+FEFF
      "\xf0\x90\x80\x80",  // U+10000, the smallest four-byte form
      "\xf4\x8f\xbf\xbf",  // U+10FFFF, the largest code point
      "caf\xc3\xa9 \xe2\x98\x83 \xf0\x9f\x98\x80",
  };
  for (const char* text : valid) expect_everywhere(text, true);
  expect_everywhere(std::string_view("a\0b", 3), true);
}

TEST(Utf8, RejectsEveryMalformedShape) {
  const char* const invalid[] = {
      "\x80",                      // lone continuation byte
      "\xbf",                      // lone continuation byte
      "\xc2\x80\x80",              // continuation byte after a complete character
      "\xc0\x80",                  // overlong U+0000
      "\xc1\xbf",                  // overlong U+007F
      "\xe0\x80\x80",              // overlong U+0000 in three bytes
      "\xe0\x9f\xbf",              // overlong U+07FF
      "\xf0\x80\x80\x80",          // overlong U+0000 in four bytes
      "\xf0\x8f\xbf\xbf",          // overlong U+FFFF
      "\xed\xa0\x80",              // U+D800, a surrogate
      "\xed\xbf\xbf",              // U+DFFF, a surrogate
      "\xed\xa0\xbd\xed\xb8\x80",  // a surrogate pair encoded as two characters
      "\xf4\x90\x80\x80",          // U+110000
      "\xf5\x80\x80\x80",          // lead byte above F4
      "\xfe",                      // never a lead byte
      "\xff",                      // never a lead byte
      "\xc2",                      // truncated two-byte character
      "\xe2\x98",                  // truncated three-byte character
      "\xe2",                      // truncated three-byte character
      "\xf0\x9f\x98",              // truncated four-byte character
      "\xf0\x9f",                  // truncated four-byte character
      "\xc3\x28",                  // continuation byte missing, ASCII instead
      "\xe2\x28\xa1",              // second byte not a continuation
      "\xe2\x82\x28",              // third byte not a continuation
      "\xf0\x9f\x98\x28",          // fourth byte not a continuation
      "\xf0\x28\x8c\xbc",          // second byte of four not a continuation
  };
  for (const char* text : invalid) expect_everywhere(text, false);
}

// The encoder and the check are written apart; every scalar value's form must pass the check, say
// its length in its lead byte, and decode to the value again.
TEST(Utf8, EveryCodePointEncodesToAWellFormedSequence) {
  std::string all;
  for (std::uint32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    if (unicode::is_surrogate(code_point)) continue;
    char bytes[4];
    const std::size_t length = unicode::encode_utf8(code_point, bytes);
    ASSERT_EQ(unicode::sequence_length(static_cast<unsigned char>(bytes[0])), length) << code_point;
    ASSERT_EQ(unicode::decode_utf8(bytes, length), code_point);
    all.append(bytes, length);
  }
  for (const Utf8Version& version : utf8_versions()) {
    if (version.available) {
      EXPECT_TRUE(version.check(all)) << version.name;
    }
  }
}

TEST(Utf8, EverySurrogatePairJoinsToTheCodePointThatSplitsBackIntoIt) {
  for (std::uint32_t leading = 0xD800; leading <= 0xDBFF; ++leading) {
    ASSERT_TRUE(unicode::is_leading_surrogate(leading));
    ASSERT_FALSE(unicode::is_trailing_surrogate(leading));
    for (std::uint32_t trailing = 0xDC00; trailing <= 0xDFFF; ++trailing) {
      const std::uint32_t code_point = unicode::join_surrogates(leading, trailing);
      ASSERT_GE(code_point, 0x10000u);
      ASSERT_LE(code_point, 0x10FFFFu);
      ASSERT_EQ(unicode::leading_surrogate(code_point), leading);
      ASSERT_EQ(unicode::trailing_surrogate(code_point), trailing);
    }
  }
  EXPECT_EQ(unicode::join_surrogates(0xD83D, 0xDE00), 0x1F600u);
}

TEST(Utf8, LongMixedTextAcrossFastPathBlocks) {
  // A non-ASCII character after every number of ASCII bytes, then a fault at every position of
  // the last block.
  std::string text;
  for (int run = 0; run < 40; ++run)
    text += std::string(static_cast<std::size_t>(run), 'x') + "\xc3\xa9";
  EXPECT_TRUE(check_exact(text));
  for (std::size_t at = text.size() - 40; at < text.size(); ++at) {
    std::string broken = text;
    broken[at] = '\xff';
    EXPECT_FALSE(check_exact(broken)) << at;
  }
}

// The length of the well-formed start is where a notice points at a line's fault: the lead byte of
// the first ill-formed sequence, however far that sequence would reach.
TEST(Utf8, ValidLengthEndsWhereTheFirstIllFormedSequenceStarts) {
  const std::pair<std::string_view, std::size_t> rows[] = {
      {"", 0},
      {"plain", 5},
      {"caf\xc3\xa9", 5},
      {"ab\xff", 2},
      {"ab\x80"
       "cd",
       2},                                   // a stray continuation byte
      {"a\xc3", 1},                          // cut short at the end
      {"a\xe2\x82", 1},                      // cut short after two bytes of three
      {"\xc3\xa9\xe2\x28\xa1", 2},           // a second byte out of range
      {"x\xf0\x9f\x98\x80\xed\xa0\x80", 5},  // an encoded surrogate after a whole character
      {"\xc0\xaf", 0},                       // an overlong form
  };
  for (const auto& [bytes, length] : rows) {
    EXPECT_EQ(valid_utf8_length(bytes), length) << testing::PrintToString(std::string(bytes));
    EXPECT_EQ(scalar::is_valid_utf8(bytes), length == bytes.size());
  }
}

// Every version of the check in this build must agree with the scalar twin on every input. Every
// pair of bytes is tried at each place around a block edge, after ASCII or a complete character;
// every triple that starts with a three- or four-byte lead across the edge; then random strings of
// whole characters with stray bytes among them.
class Utf8Versions : public testing::TestWithParam<Utf8Version> {};

TEST_P(Utf8Versions, AgreeWithScalarCheck) {
  const Utf8Version version = GetParam();
  if (!version.available)
    GTEST_SKIP() << version.name << " needs instructions this processor lacks";
  auto expect_agreement = [&](std::string_view text) {
    ASSERT_EQ(version.check(text), scalar::is_valid_utf8(text))
        << version.name << " on " << testing::PrintToString(std::string(text));
  };
  std::string text;
  for (const std::string_view before : {"", "x", "\xc3\xa9"}) {
    // Around the start, the middle of a 32-byte block, its end, and the last block of a longer
    // text, which is checked overlapping the one before.
    for (const int offset : {0,  1,  2,  3,  13, 14, 15, 16, 17,  29,  30,  31,
                             32, 33, 61, 62, 63, 64, 65, 93, 125, 126, 127, 128}) {
      const std::string prefix =
          std::string(static_cast<std::size_t>(offset), 'a') + std::string(before);
      for (std::uint32_t bytes = 0; bytes < (1u << 16); ++bytes) {
        text = prefix;
        text += static_cast<char>(bytes >> 8);
        text += static_cast<char>(bytes & 0xFF);
        expect_agreement(text);
      }
    }
  }
  for (const int offset : {0, 13, 14, 29, 30, 31, 61, 62, 63, 126}) {
    const std::string prefix(static_cast<std::size_t>(offset), 'a');
    for (std::uint32_t bytes = 0xE00000; bytes < (1u << 24); ++bytes) {
      text = prefix;
      text += static_cast<char>(bytes >> 16);
      text += static_cast<char>((bytes >> 8) & 0xFF);
      text += static_cast<char>(bytes & 0xFF);
      expect_agreement(text);
    }
  }
  // A sequence left open at the end of a block, then a whole block of ASCII: the 64-byte check
  // passes such a block at once, and must still see the sequence cut short.
  for (const int offset : {29, 30, 31, 61, 62, 63, 125, 126, 127}) {
    for (const std::string_view open : {"\xc3", "\xe2", "\xe2\x98", "\xf0\x9f", "\xf0\x9f\x98"}) {
      text = std::string(static_cast<std::size_t>(offset), 'a') + std::string(open) +
             std::string(140, 'a');
      expect_agreement(text);
    }
  }
  // Whole characters, mostly, with a stray byte now and then.
  const std::string_view pieces[] = {"a",
                                     "abcdefghijklmnopq",
                                     "\xc3\xa9",
                                     "\xdf\xbf",
                                     "\xe0\xa0\x80",
                                     "\xe2\x98\x83",
                                     "\xed\x9f\xbf",
                                     "\xee\x80\x80",
                                     "\xf0\x90\x80\x80",
                                     "\xf0\x9f\x98\x80",
                                     "\xf4\x8f\xbf\xbf",
                                     "\x80",
                                     "\xbf",
                                     "\xc1",
                                     "\xe0",
                                     "\xed",
                                     "\xf0",
                                     "\xf4",
                                     "\xf5",
                                     "\xff"};
  std::mt19937 random(20261220);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::bernoulli_distribution stray(0.02);
  std::uniform_int_distribution<std::size_t> count(1, 60);
  for (int round = 0; round < 200000; ++round) {
    text.clear();
    for (std::size_t i = count(random); i > 0; --i) {
      std::size_t which = pick(random);
      // Stray bytes are the last pieces; most rounds have none.
      while (which >= 11 && !stray(random)) which = pick(random) % 11;
      text += pieces[which];
    }
    expect_agreement(text);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Utf8Versions,
                         testing::ValuesIn(utf8_versions().begin() + 1, utf8_versions().end()),
                         [](const testing::TestParamInfo<Utf8Version>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace kestrilon::kernels
