// Each kernel's chosen version held against its scalar twin. A single special byte goes to every
// position of texts of every length up to past the 64-byte edge, which moves it across every place
// of the 8-, 16-, 32- and 64-byte blocks and of the tails after them; random texts follow. Texts
// sit in heap blocks of exactly their size, so that a read past the end shows under the address
// sanitizer.
#include "kernels/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kestrilon::kernels {
namespace {

constexpr std::size_t kLongest = 80;

// Bytes a scan must pass over, next to the ones it stops at: the space, DEL, the bytes with the
// top bit set, and the neighbours of the quotation mark and the backslash.
constexpr unsigned char kPlainBytes[] = {'a', 0x20, 0x7F, 0x80, 0xFF, '!', '#', '[', ']', 0xE2};

std::vector<char> string_special_bytes() {
  std::vector<char> bytes;
  for (int byte = 0; byte < 0x20; ++byte) bytes.push_back(static_cast<char>(byte));
  bytes.push_back('"');
  bytes.push_back('\\');
  return bytes;
}

// A plain text of `length` bytes with `special` at `at` (none when at == length).
std::string text_with(std::size_t length, std::size_t at, char special) {
  std::string text(length, 'a');
  for (std::size_t i = 0; i < length; ++i) {
    text[i] = static_cast<char>(kPlainBytes[i % std::size(kPlainBytes)]);
  }
  if (at < length) text[at] = special;
  return text;
}

std::string printable(std::string_view text) {
  return testing::PrintToString(std::string(text));
}

// A copy of `text` in a block of exactly its size.
struct ExactCopy {
  explicit ExactCopy(std::string_view text)
      : bytes(std::make_unique<char[]>(text.size())), size(text.size()) {
    std::memcpy(bytes.get(), text.data(), text.size());
  }
  char* begin() { return bytes.get(); }
  char* end() { return bytes.get() + size; }
  std::unique_ptr<char[]> bytes;
  std::size_t size;
};

// The scans, on one text, against their twins.
void expect_scans_agree(std::string_view text) {
  ExactCopy copy(text);
  const std::size_t expected = static_cast<std::size_t>(
      scalar::find_string_special(copy.begin(), copy.end()) - copy.begin());
  ASSERT_EQ(static_cast<std::size_t>(find_string_special(copy.begin(), copy.end()) - copy.begin()),
            expected)
      << kVectorName << " find_string_special on " << printable(text);

  // Moved back by several distances within one text, the bytes before the run standing for a
  // decoded string: the whole text must come out as the byte loop leaves it.
  for (const std::size_t distance :
       {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{16}, std::size_t{17}}) {
    const std::string whole = std::string(distance, '=') + std::string(text);
    ExactCopy moved(whole);
    ExactCopy reference(whole);
    const char* stop = move_plain_run_back(moved.begin() + distance, moved.end(), moved.begin());
    const char* twin_stop = scalar::move_plain_run_back(reference.begin() + distance,
                                                        reference.end(), reference.begin());
    ASSERT_EQ(stop - moved.begin(), twin_stop - reference.begin())
        << kVectorName << " move_plain_run_back by " << distance << " on " << printable(text);
    ASSERT_EQ(std::string_view(moved.begin(), moved.size),
              std::string_view(reference.begin(), reference.size))
        << kVectorName << " move_plain_run_back by " << distance << " on " << printable(text);
  }
}

// The scans of a padded text on `text`, which holds a byte they stop at, in a block that ends
// exactly the allowed overrun past the first such byte.
void expect_padded_scans_agree(std::string_view text) {
  const std::size_t special_at = static_cast<std::size_t>(
      std::find_if(text.begin(), text.end(), is_string_special) - text.begin());
  ASSERT_LT(special_at, text.size()) << "no byte to stop at in " << printable(text);
  ExactCopy copy(std::string(text.substr(0, special_at + 1)) +
                 std::string(kPaddedScanOverrun, 'a'));
  ASSERT_EQ(find_string_special_padded(copy.begin()),
            scalar::find_string_special_padded(copy.begin()))
      << kVectorName << " find_string_special_padded on " << printable(text);
}

TEST(Kernels, StringScansAgreeWithScalarTwins) {
  RecordProperty("version", std::string(kVectorName));
  for (const char special : string_special_bytes()) {
    for (std::size_t length = 0; length <= kLongest; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        expect_scans_agree(text_with(length, at, special));
        if (HasFatalFailure()) return;
        // A padded text ends in a zero byte; an earlier special byte stops its scan first.
        if (at < length || special == '\0') {
          expect_padded_scans_agree(text_with(length, at, special) + '\0');
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST(Kernels, StringScansAgreeOnRandomTexts) {
  const std::vector<char> specials = string_special_bytes();
  std::mt19937 random(20261220);
  std::uniform_int_distribution<std::size_t> length(0, 200);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::bernoulli_distribution special(0.03);
  std::uniform_int_distribution<std::size_t> pick(0, specials.size() - 1);
  for (int round = 0; round < 20000; ++round) {
    std::string text(length(random), 'a');
    for (char& c : text) {
      c = static_cast<char>(any_byte(random));
      // Specials are 34 of the 256 values; most texts should have long runs without one.
      if (is_string_special(c) && !special(random)) c = 'q';
    }
    expect_scans_agree(text);
    if (HasFatalFailure()) return;
  }
}

void expect_flattening_agrees(std::string_view text) {
  ExactCopy flat(text);
  std::string expected(text);
  scalar::flatten_line_breaks(expected.data(), expected.data() + expected.size());
  flatten_line_breaks(flat.begin(), flat.end());
  ASSERT_EQ(std::string_view(flat.begin(), flat.size), expected)
      << kVectorName << " flatten_line_breaks on " << printable(text);
}

TEST(Kernels, FlatteningAgreesWithScalarTwin) {
  RecordProperty("version", std::string(kVectorName));
  // The line breaks, and the bytes that sit next to them in value and must stay.
  for (const char byte : {'\n', '\r', '\t', '\v', '\f', ' ', '\x0e', '\x8a', '\x8d'}) {
    for (std::size_t length = 0; length <= kLongest; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        expect_flattening_agrees(text_with(length, at, byte));
        if (HasFatalFailure()) return;
      }
    }
  }
  std::mt19937 random(20261221);
  std::uniform_int_distribution<std::size_t> length(0, 200);
  std::uniform_int_distribution<int> any_byte(0, 255);
  for (int round = 0; round < 20000; ++round) {
    std::string text(length(random), 'a');
    for (char& c : text) c = static_cast<char>(any_byte(random) % 3 == 0 ? '\n' : any_byte(random));
    expect_flattening_agrees(text);
    if (HasFatalFailure()) return;
  }
}

// Every byte value after digits that run through 0 to 9: a carry out of a non-digit such as 0xFA
// must not spoil the digit before it, whichever way the word holds the bytes.
TEST(Kernels, DigitScanAgreesWithScalarTwin) {
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t length = 0; length <= kLongest; ++length) {
      std::string text(length, '0');
      for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('0' + (i * 7 + 9) % 10);
      for (std::size_t at = 0; at <= length; ++at) {
        std::string probe = text;
        if (at < length) probe[at] = static_cast<char>(byte);
        ExactCopy copy(probe);
        ASSERT_EQ(find_non_digit(copy.begin(), copy.end()),
                  scalar::find_non_digit(copy.begin(), copy.end()))
            << "find_non_digit on " << printable(probe);
        // Padded: ended by a zero byte, with the allowed overrun after the first non-digit.
        if (at < length && kernels::is_digit(static_cast<char>(byte))) continue;
        const std::size_t stop = at < length ? at : length;
        ExactCopy padded(probe.substr(0, stop) + (at < length ? probe[at] : '\0') +
                         std::string(kPaddedScanOverrun, '7'));
        ASSERT_EQ(find_non_digit_padded(padded.begin()),
                  scalar::find_non_digit_padded(padded.begin()))
            << "find_non_digit_padded on " << printable(probe);
      }
    }
  }
}

// A line feed at every place before and after the 8-byte edges, with a second one further on or
// none, among bytes that differ from it by one bit or by a carry (0x0B, 0x09, 0x8A, 0x0A + 0x100).
TEST(Kernels, LastLineFeedAgreesWithScalarTwin) {
  constexpr char kNear[] = {'\x0b', '\x09', '\x8a', '\x0e', '\x02', 'a', '\xff', '\x00'};
  for (std::size_t length = 0; length <= kLongest; ++length) {
    std::string text(length, 'a');
    for (std::size_t i = 0; i < length; ++i) text[i] = kNear[i % std::size(kNear)];
    for (std::size_t at = 0; at <= length; ++at) {
      for (std::size_t second = at; second <= length; second += 5) {
        std::string probe = text;
        if (at < length) probe[at] = '\n';
        if (second < length && second != at) probe[second] = '\n';
        ExactCopy copy(probe);
        ASSERT_EQ(find_last_line_feed(copy.begin(), copy.end()),
                  scalar::find_last_line_feed(copy.begin(), copy.end()))
            << "find_last_line_feed on " << printable(probe);
      }
    }
  }
}

}  // namespace
}  // namespace kestrilon::kernels
