#include "translator/action_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reference/compact_json.h"
#include "reference/value_records.h"

namespace kestrilon::translator {
namespace {

// The text record is rendered whole where it fits the output buffer and handed over in pieces
// where it does not; both must be the record's own compact form, byte for byte, for an envelope in
// its text's form.
TEST(TextRecord, IsTheCompactFormOfTheTextRecordWholeAndInPieces) {
  std::vector<std::string> envelopes = {"",
                                        "\n",
                                        "\r\n",
                                        "plain",
                                        std::string(40, 'x') + "\r" + std::string(17, 'y'),
                                        "q\"b\\ \x01 \xc3\xa9 \xe2\x80\xa8 \x0b\x7f/",
                                        std::string("\0\t\b\f\x1f", 5)};
  // Every byte value, in runs long and short around the escapes.
  std::string all;
  for (int byte = 0; byte < 256; ++byte)
    all += std::string(static_cast<std::size_t>(byte % 19), 'a') + static_cast<char>(byte);
  envelopes.push_back(all);
  // A line break at every place around the block edges, alone and right after an escape that
  // moves the rest of its block along.
  for (std::size_t length = 1; length <= 50; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string envelope(length, 'x');
      envelope[at] = at % 2 == 0 ? '\n' : '\r';
      envelopes.push_back(envelope);
      if (at > 0) envelope[at - 1] = '"';
      envelopes.push_back(envelope);
    }
  }
  streams::GrowableBuffer rendered;
  for (const std::string& envelope : envelopes) {
    const std::string expected = testing::compact_json(testing::text_record(envelope));
    const std::string text = testing::text_form(envelope);
    const TextRecord record(text, rendered);
    EXPECT_EQ(record.render(), expected) << envelope;
    EXPECT_LE(record.size_lower_bound(), expected.size()) << envelope;

    std::string joined;
    EXPECT_TRUE(record.pieces([&](std::string_view piece) {
      joined += piece;
      return true;
    }));
    EXPECT_EQ(joined, expected) << envelope;
  }
}

TEST(TextRecord, PiecesStopAtTheFirstFailure) {
  streams::GrowableBuffer rendered;
  const TextRecord record("a\\\"b", rendered);
  int calls = 0;
  EXPECT_FALSE(record.pieces([&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}

// The program holds the bytes of the three records that never change; they must be the compact
// form of those records as values, in the order of the four.
TEST(EventMapping, EmitsTheCompactFormOfTheFourRecordsInOrder) {
  streams::GrowableBuffer rendered;
  std::vector<std::string> lines;
  EXPECT_TRUE(event_mapping::emit("a b", rendered, [&](const auto& record) {
    lines.emplace_back(record.render());
    return true;
  }));
  std::vector<std::string> expected;
  for (const auto& record : testing::action_records("a\nb")) {
    expected.push_back(testing::compact_json(record));
  }
  EXPECT_EQ(lines, expected);
}

TEST(EventMapping, EmitsTheFourRecordsInOrderAndStopsAtAFailure) {
  streams::GrowableBuffer rendered;
  std::vector<std::string> lines;
  auto write = [&](const auto& record) {
    lines.emplace_back(record.render());
    return lines.size() < 2;
  };
  EXPECT_FALSE(event_mapping::emit("x", rendered, write));
  EXPECT_EQ(lines, (std::vector<std::string>{"{\"key\":\"ctrl+s\"}", "{\"delay_ms\":50}"}));
}

}  // namespace
}  // namespace kestrilon::translator
