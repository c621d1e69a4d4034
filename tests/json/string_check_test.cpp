// The block-wise check of a string that is not kept (kernels::skip_checked_string) held against the
// grammar's own reading of the same string, byte by byte: texts of plain bytes, UTF-8, escapes of
// every kind, surrogates paired and not, bad escapes and raw controls, at every offset across the
// 64-byte blocks. Where the processor has no such check the cases are skipped, and the test says
// so.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "json/grammar.h"
#include "kernels/kernels.h"
#include "kernels/vector_level.h"

namespace kestrilon::json {
namespace string_check_test {

// A handler that keeps its strings, so that the grammar reads them byte by byte.
struct KeepingHandler : DiscardingHandler {
  std::string kept;
  std::string* string_begin() { return &kept; }
};

// Whether the grammar accepts `body` between two quotation marks.
bool grammar_accepts(std::string_view body) {
  const std::string text = "\"" + std::string(body) + "\"";
  KeepingHandler handler;
  return !read_json(std::string_view(text), handler).has_value();
}

// The check on `body`, a closing quotation mark and `after`, in a block of exactly their size;
// the offset past the closing quote, or -1.
long check(std::string_view body, std::string_view after) {
  const std::string text = std::string(body) + "\"" + std::string(after);
  auto bytes = std::make_unique<char[]>(text.size());
  std::memcpy(bytes.get(), text.data(), text.size());
  const char* past = kernels::skip_checked_string(bytes.get(), bytes.get() + text.size());
  return past == nullptr ? -1 : past - bytes.get();
}

void expect_agreement(std::string_view body, std::string_view after) {
  const long expected = grammar_accepts(body) ? static_cast<long>(body.size()) + 1 : -1;
  ASSERT_EQ(check(body, after), expected) << ::testing::PrintToString(std::string(body)) << " then "
                                          << ::testing::PrintToString(std::string(after));
}

bool has_check() {
  return kernels::chosen_vector_level() == kernels::VectorLevel::Avx512 &&
         kernels::skip_checked_string("\"", "\"" + 1) != nullptr;
}

#define KESTRILON_NEEDS_CHECK()                                                                   \
  if (!has_check())                                                                               \
  GTEST_SKIP() << "no block-wise string check runs here (it needs AVX-512 on x86-64): its cases " \
                  "were not tested"

// Pieces of string bodies; none holds a raw quotation mark, and the lone backslash only ever ends
// a body, where it escapes the closing quotation mark.
constexpr std::string_view kPieces[] = {
    "a", "abcdefghijklmnop", " ", "\xc3\xa9", "\xe6\x97\xa5", "\xf0\x9f\x98\x80", "\\n", "\\/",
    "\\\"", "\\\\", "\\\\\\\\", "\\t", "\\b", "\\f", "\\r", "\\u00e9", "\\u30C6", "\\uFFFF",
    "\\ud83d\\ude00", "\\uD83D\\uDE00", "\\uDBFF\\uDFFF", "\\uD800\\uDC00",
    // Faults, rarer.
    "\\ud83d", "\\ude00", "\\ud83d\\u0041", "\\ud83d\\ud83d", "\\ud83dx", "\\u12G4", "\\u00", "\\x",
    "\\U0041", "\\ ", "\t", "\x1f", "\n", "\\u", "\\ud83d\\"};
constexpr std::size_t kFaults = 22;  // the pieces from here on are faults

TEST(StringCheck, AgreesWithTheGrammarAtEveryOffset) {
  KESTRILON_NEEDS_CHECK();
  for (std::size_t offset = 0; offset < 130; ++offset) {
    const std::string plain(offset, 'p');
    for (const std::string_view piece : kPieces) {
      for (const std::string_view next : {"", "\\u0041", "zz", "\\ud83d\\ude00"}) {
        const std::string body = plain + std::string(piece) + std::string(next);
        expect_agreement(body, "");
        expect_agreement(body, "x\\\"y\"" + std::string(70, 'a'));
        expect_agreement(body + "\\", "");
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(StringCheck, AgreesWithTheGrammarOnEveryByteAfterABackslash) {
  KESTRILON_NEEDS_CHECK();
  for (const std::size_t offset : {0u, 17u, 50u, 51u, 52u, 62u, 63u, 64u, 100u}) {
    for (int byte = 0; byte < 256; ++byte) {
      const std::string body =
          std::string(offset, 'p') + "\\" + std::string(1, static_cast<char>(byte)) + "0041";
      expect_agreement(body, "");
      expect_agreement(body + "x", "");
      if (HasFatalFailure()) return;
    }
  }
}

TEST(StringCheck, AgreesWithTheGrammarOnRandomBodies) {
  KESTRILON_NEEDS_CHECK();
  std::mt19937 random(20270103);
  std::uniform_int_distribution<std::size_t> pieces(0, 80);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::bernoulli_distribution fault(0.01);
  std::bernoulli_distribution junk(0.5);
  for (int round = 0; round < 100000; ++round) {
    std::string body;
    for (std::size_t i = pieces(random); i > 0; --i) {
      std::size_t which = pick(random);
      while (which >= kFaults && !fault(random)) which = pick(random);
      body += kPieces[which];
    }
    expect_agreement(body, junk(random) ? "\\\"\"\\" : "");
    if (HasFatalFailure()) return;
  }
}

}  // namespace string_check_test
}  // namespace kestrilon::json
