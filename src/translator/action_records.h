// The four action records of an event, and the rule that selects an event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "kernels/kernels.h"
#include "streams/growable_buffer.h"
#include "streams/output_writer.h"
#include "support/unicode.h"
#include "translator/string_escapes.h"

namespace kestrilon::translator {

/// An action record that never changes from one event to the next: its bytes as they go out.
class FixedRecord {
 public:
  explicit constexpr FixedRecord(std::string_view text) : text_(text) {}

  constexpr std::size_t size_lower_bound() const { return text_.size(); }
  constexpr std::string_view render() const { return text_; }
  template <class Put>
  bool pieces(Put&& put) const {
    return put(text_);
  }

 private:
  std::string_view text_;
};

/// The text record of one event, {"text":"<the envelope's text>\r"}, the one place that spells its
/// form: its member's name, then the envelope's text with its line breaks as spaces and escaped as
/// any compact string is, then the escape of the carriage return that ends every text. The
/// envelope comes in that form already (`Form`, which the record reader has the grammar write
/// while it reads the envelope): the record is rendered into `rendered` when it is asked for
/// whole, or handed over in pieces straight from the envelope.
class TextRecord {
 public:
  /// The text's form for json::InPlaceRecodedString. The envelope's plain runs are kept as they
  /// stand, which is how the compact form writes them too: a JSON string holds no raw quotation
  /// mark, backslash or control byte. Each character of an escape is written as the compact form
  /// writes it (escape_for), a line break as a space; that is never longer than its escape.
  struct Form {
    // A one-letter escape: its byte, if it needs an escape at all, has a two-byte one.
    [[gnu::always_inline]] static char* put_byte(char* at, char byte) {
      return put_ascii<2>(at, byte);
    }
    // A \u escape, six bytes or twelve: six can always be written, as escape_for can be read.
    [[gnu::always_inline]] static char* put_code_point(char* at, std::uint32_t code_point) {
      if (code_point < 0x80) return put_ascii<6>(at, static_cast<char>(code_point));
      char bytes[4] = {};
      const std::size_t count = unicode::encode_utf8(code_point, bytes);
      std::memcpy(at, bytes, 4);
      return at + count;
    }

   private:
    // A character below 0x80 as the compact form writes it: itself (a line break as a space) or
    // its escape. `kWritable` bytes are copied for the escape, as many as the escape just read
    // took, which the escape written never exceeds: two for a one-letter escape, six for a \u.
    template <std::size_t kWritable>
    [[gnu::always_inline]] static char* put_ascii(char* at, char byte) {
      const std::string_view escape = escape_for(static_cast<unsigned char>(byte));
      if (escape.empty() || byte == '\r' || byte == '\n') {
        *at = kernels::flattened(byte);
        return at + 1;
      }
      std::memcpy(at, escape.data(), kWritable);
      return at + escape.size();
    }
  };

  /// `text`: the envelope in the text's form.
  TextRecord(std::string_view text, streams::GrowableBuffer& rendered)
      : text_(text), rendered_(rendered) {}

  std::size_t size_lower_bound() const { return kOpen.size() + text_.size() + kClose.size(); }
  std::string_view render() const {
    rendered_.clear();
    rendered_.append(kOpen);
    rendered_.append(text_);
    rendered_.append(kClose);
    return rendered_.view();
  }
  template <class Put>
  bool pieces(Put&& put) const {
    return put(kOpen) && put(text_) && put(kClose);
  }

 private:
  static constexpr std::string_view kOpen = "{\"text\":\"";
  static constexpr std::string_view kClose = "\\r\"}";

  std::string_view text_;
  streams::GrowableBuffer& rendered_;
};

static_assert(streams::LineSource<FixedRecord> && streams::LineSource<TextRecord>);

/// The mapping of an event record to its action records, in one place: the members read to
/// select an event, the four records that come out and their order, and the bytes of the three
/// that are the same for every event.
namespace event_mapping {

/// The members of a top-level object that decide whether it is an event; all others are passed
/// over.
inline constexpr std::string_view kTypeMember = "type";
inline constexpr std::string_view kEnvelopeMember = "envelope";
/// The value of `type` that makes an event.
inline constexpr std::string_view kEventType = "event";

/// The selection rule, given the string values of the `type` and `envelope` members (nothing
/// where the member is missing or not a string): the envelope text if `type` is "event".
inline std::optional<std::string_view> select(std::optional<std::string_view> type,
                                              std::optional<std::string_view> envelope) {
  if (!type || *type != kEventType) return std::nullopt;
  return envelope;
}

/// The records that are the same for every event, in their compact form; the tests hold them
/// to the compact form of the records as values.
inline constexpr FixedRecord kKeyRecord{R"({"key":"ctrl+s"})"};
inline constexpr FixedRecord kDelayRecord{R"({"delay_ms":50})"};
inline constexpr FixedRecord kCommitRecord{R"({"commit":true})"};

/// Hands the four action records for an envelope in the text record's form (TextRecord::Form)
/// to `write`, one at a time and in order (each as a FixedRecord or a TextRecord that renders
/// into `rendered`), and stops at the first result that converts to false. Returns the last
/// result.
template <class Write>
auto emit(std::string_view text, streams::GrowableBuffer& rendered, Write&& write) {
  auto result = write(kKeyRecord);
  if (!result) return result;
  result = write(kDelayRecord);
  if (!result) return result;
  result = write(TextRecord{text, rendered});
  if (!result) return result;
  return write(kCommitRecord);
}

}  // namespace event_mapping

}  // namespace kestrilon::translator
