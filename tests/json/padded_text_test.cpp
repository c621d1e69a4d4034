// A padded text is read by the same rules as any other; only the way the end is found differs:
// there the scans stop at the zero byte the grammar writes after the text. Where the processor has
// AVX-512, it is read once more by the grammar's marked instance, which finds the ends of plain
// runs and of digits by the marks of the bytes, made before the reading, and the terminator's mark.
// Every text here is read each way, with every handler kind, and must be reported and refused
// alike: the same values, the same decoded strings, the same failure at the same position. The
// texts are the reader's fuzz corpus, the sample input, and texts with a fault put in at every
// byte, moved across the 8- and 16-byte blocks of the scans by the whitespace before them.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "json/grammar.h"
#include "json/padded_text.h"
#include "kernels/kernels.h"
#include "recording_handler.h"
#include "reference/padded_copy.h"

namespace kestrilon::json {
namespace {

using testing::describe;
using testing::Reading;
using testing::RecordingHandler;
using testing::StringKeeping;

template <StringKeeping kKeeping>
Reading read_plain(std::string_view text, bool declines_nested) {
  // A block of exactly the text's size, so that a read past its end shows under the sanitizer.
  auto bytes = std::make_unique<char[]>(text.size());
  text.copy(bytes.get(), text.size());
  RecordingHandler<kKeeping> handler(declines_nested);
  auto failure = read_json(std::span<char>(bytes.get(), text.size()), handler);
  return {handler.log(), failure};
}

template <StringKeeping kKeeping>
Reading read_padded(std::string_view text, bool declines_nested) {
  PaddedCopy copy(text);
  RecordingHandler<kKeeping> handler(declines_nested);
  auto failure = read_json(copy.padded(), handler);
  return {handler.log(), failure};
}

// Read by the marks, where this processor makes them, whatever the text's length: the grammar's
// marked instance, which read_json runs for long lines only.
template <StringKeeping kKeeping>
Reading read_marked(std::string_view text, bool declines_nested) {
  PaddedCopy copy(text);
  RecordingHandler<kKeeping> handler(declines_nested);
  auto failure = grammar_detail::read_marked_json(copy.padded(), handler);
  return {handler.log(), failure};
}

void expect_read_alike(std::string_view text) {
  const bool marks = kernels::marks_texts() && text.size() <= kernels::kMarkedTextSize;
  for (const bool declines_nested : {false, true}) {
    if (marks) {
      ASSERT_EQ(describe(read_marked<StringKeeping::Appended>(text, declines_nested)),
                describe(read_plain<StringKeeping::Appended>(text, declines_nested)))
          << "by the marks, text: " << ::testing::PrintToString(std::string(text));
      ASSERT_EQ(describe(read_marked<StringKeeping::InPlace>(text, declines_nested)),
                describe(read_plain<StringKeeping::InPlace>(text, declines_nested)))
          << "by the marks, in place, text: " << ::testing::PrintToString(std::string(text));
    }
    ASSERT_EQ(describe(read_padded<StringKeeping::Appended>(text, declines_nested)),
              describe(read_plain<StringKeeping::Appended>(text, declines_nested)))
        << "text: " << ::testing::PrintToString(std::string(text));
    ASSERT_EQ(describe(read_padded<StringKeeping::InPlace>(text, declines_nested)),
              describe(read_plain<StringKeeping::InPlace>(text, declines_nested)))
        << "in place, text: " << ::testing::PrintToString(std::string(text));
  }
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PaddedText, ReadsTheCorpusAndTheSampleAlike) {
  const std::filesystem::path root = KESTRILON_SOURCE_DIR;
  std::size_t texts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root / "fuzz/corpus/reader")) {
    expect_read_alike(file_text(entry.path()));
    if (HasFatalFailure()) return;
    ++texts;
  }
  std::istringstream sample(file_text(root / "examples/sample.jsonl"));
  for (std::string line; std::getline(sample, line);) {
    expect_read_alike(line);
    if (HasFatalFailure()) return;
    ++texts;
  }
  EXPECT_GT(texts, 20u) << "the corpus or the sample is missing";
}

// Texts that hold every kind of token and every path through strings and numbers.
const std::string_view kWellFormed[] = {
    R"({"type":"event","envelope":"caf\u00e9 \"ok\"\n\ud83d\ude00 \\ \/ \b\f\r\t","id":7})",
    R"([0,-0,12345678901234567890,-1.5e-7,6.02214076E+23,0.000123,1e400000000000,true,false,null])",
    R"({"a":{"b":[[],{},[{"c":"deeply nested, a string long enough to span blocks"}]]},"d":1})",
    "  {\n \"spaced\" :\t[ 1 ,\r\n 2 ] , \"x\" : { } }  ",
    R"("a lone string, longer than one block of sixteen bytes, with an \u0041 escape")",
    "-123.456e+789",
    R"({"k":"\u0000\u001f","k2":"plain","k3":12,"k4":1.0})",
    // Runs of digits and of plain bytes across 64-byte words of the marks.
    "[1234567890123456789012345678901234567890123456789012345678901234567890.5e-3,"
    R"("a plain run of more than sixty-four bytes, so that it goes on from one word to the next"])",
};

// Bytes put in at each place: the terminator's own value, the bytes that end runs and tokens, and
// bytes that no rule takes.
constexpr char kFaultBytes[] = {'\0', '"', '\\', 'x', ',', ']', '}',    ':',    ' ',   '\n',
                                '0',  '.', 'e',  '-', 'u', '{', '\x01', '\x7f', '\xff'};

TEST(PaddedText, ReadsEveryFaultAlike) {
  for (const std::string_view text : kWellFormed) {
    // The whitespace before a text moves each of its bytes to every place of a 16-byte block.
    for (std::size_t shift = 0; shift < 16; ++shift) {
      const std::string shifted = std::string(shift, ' ') + std::string(text);
      expect_read_alike(shifted);
      if (HasFatalFailure()) return;
      for (std::size_t at = 0; at <= shifted.size(); ++at) {
        // Cut short here, so that the text ends inside every token.
        expect_read_alike(std::string_view(shifted).substr(0, at));
        if (HasFatalFailure()) return;
        if (at == shifted.size()) break;
        for (const char fault : kFaultBytes) {
          std::string changed = shifted;
          changed[at] = fault;
          expect_read_alike(changed);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestrilon::json
