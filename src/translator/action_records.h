// The four action records of an event, and the rule that selects an event.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "streams/line_buffer.h"
#include "streams/output_writer.h"
#include "translator/string_escapes.h"

namespace kestrilon::translator {

/// An action record that never changes from one event to the next: its bytes as they go out.
class FixedRecord {
 public:
  explicit constexpr FixedRecord(std::string_view text) : text_(text) {}

  constexpr std::size_t least_size() const { return text_.size(); }
  constexpr std::string_view render() const { return text_; }
  template <class Put>
  bool pieces(Put&& put) const {
    return put(text_);
  }

 private:
  std::string_view text_;
};

/// The text record of one event, {"text":"<the envelope, escaped>\r"}, for an envelope whose line
/// breaks are spaces already: rendered into `rendered` when it is asked for whole, or handed over
/// in pieces straight from the envelope.
class TextRecord {
 public:
  TextRecord(std::string_view flat, streams::LineBuffer& rendered)
      : flat_(flat), rendered_(rendered) {}

  std::size_t least_size() const { return kOpen.size() + flat_.size() + kClose.size(); }
  std::string_view render() const {
    rendered_.clear();
    EscapingIntoBuffer out{rendered_};
    write(out);
    return rendered_.view();
  }
  template <class Put>
  bool pieces(Put&& put) const {
    EscapingIntoPieces<Put> out{put};
    return write(out);
  }

 private:
  // The record's form, the one place that spells it: its member's name, then the text escaped as
  // any compact string is, then the escape of the carriage return that ends every text.
  static constexpr std::string_view kOpen = "{\"text\":\"";
  static constexpr std::string_view kClose = "\\r\"}";

  template <class Out>
  bool write(Out& out) const {
    return out.plain(kOpen) && out.escaped(flat_) && out.plain(kClose);
  }

  std::string_view flat_;
  streams::LineBuffer& rendered_;
};

static_assert(streams::LineSource<FixedRecord> && streams::LineSource<TextRecord>);

/// The mapping of an event record to its action records, in one place: the members read to
/// select an event, the four records that come out and their order, and the bytes of the three
/// that are the same for every event.
class EventMapping {
 public:
  /// The members of a top-level object that decide whether it is an event; all others are passed
  /// over.
  static constexpr std::string_view kTypeMember = "type";
  static constexpr std::string_view kEnvelopeMember = "envelope";
  /// The value of `type` that makes an event.
  static constexpr std::string_view kEventType = "event";

  /// The selection rule, given the string values of the `type` and `envelope` members (nothing
  /// where the member is missing or not a string): the envelope text if `type` is "event".
  static std::optional<std::string_view> select(std::optional<std::string_view> type,
                                                std::optional<std::string_view> envelope) {
    if (!type || *type != kEventType) return std::nullopt;
    return envelope;
  }

  /// The records that are the same for every event, in their compact form; the tests hold them
  /// to the compact form of the records as values.
  static constexpr FixedRecord kKeyRecord{R"({"key":"ctrl+s"})"};
  static constexpr FixedRecord kDelayRecord{R"({"delay_ms":50})"};
  static constexpr FixedRecord kCommitRecord{R"({"commit":true})"};

  /// Hands the four action records for an envelope whose line breaks are flattened already to
  /// `write`, one at a time and in order (each as a FixedRecord or a TextRecord that renders into
  /// `rendered`), and stops at the first result that converts to false. Returns the last result.
  template <class Write>
  auto emit(std::string_view flat, streams::LineBuffer& rendered, Write&& write) const {
    auto result = write(kKeyRecord);
    if (!result) return result;
    result = write(kDelayRecord);
    if (!result) return result;
    result = write(TextRecord{flat, rendered});
    if (!result) return result;
    return write(kCommitRecord);
  }
};

/// The one mapping.
inline const EventMapping& event_mapping() {
  static constexpr EventMapping kMapping;
  return kMapping;
}

}  // namespace kestrilon::translator
