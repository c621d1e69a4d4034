#include "translator/record_reader.h"

#include "json/grammar.h"
#include "kernels/kernels.h"
#include "translator/action_records.h"

namespace kestrilon::translator {
namespace {

// Reports to the grammar, keeping the string values of the last `type` and `envelope` members of a
// top-level object and nothing else. Depth 1 is the inside of the top-level value. The names of
// its members and the `type` value are decoded where they stand in the line, which is why their
// line breaks are flattened at once (see close); the envelope is written there in the text
// record's form as it is read, so that it is walked once.
class EventMemberHandler {
 public:
  // Every string in one sink type: names and `type` decoded, the envelope in its text's form.
  using Sink = json::InPlaceRecodedString<TextRecord::Form>;

  EventMemberHandler() { envelope_.recode = true; }

  void null_value() { member_value_not_string(); }
  void boolean_value(bool) { member_value_not_string(); }
  void number_value(const json::NumberToken&) { member_value_not_string(); }

  Sink* string_begin() {
    if (!at_top_member()) return nullptr;
    switch (current_) {
      case Member::Type:
        type_is_string_ = true;
        return open(type_);
      case Member::Envelope:
        envelope_is_string_ = true;
        return open(envelope_);
      case Member::Other:
        return nullptr;
    }
    return nullptr;
  }
  void string_end() {
    if (open_ != nullptr) close();
  }
  Sink* key_begin() {
    if (!at_top_member()) return nullptr;
    return open(key_);
  }
  void key_end() {
    if (!at_top_member()) return;
    close();
    const std::string_view key(key_.decoded.data(), key_.decoded.size());
    current_ = key == event_mapping::kTypeMember       ? Member::Type
               : key == event_mapping::kEnvelopeMember ? Member::Envelope
                                                       : Member::Other;
  }

  // Only the members of the top-level object matter. Any other container is only checked: a
  // member's container value just stops that member from being a string.
  bool keeps_container(bool is_object) {
    if (depth_ == 0) return is_object;
    member_value_not_string();
    return false;
  }

  void array_begin() { open_container(false); }
  void object_begin() { open_container(true); }
  void array_end() { close_container(); }
  void object_end() { close_container(); }

  std::optional<std::string_view> envelope() const {
    if (!top_is_object_) return std::nullopt;
    auto if_string = [](bool is_string, const Sink& value) {
      return is_string ? std::optional<std::string_view>(
                             std::string_view(value.decoded.data(), value.decoded.size()))
                       : std::nullopt;
    };
    return event_mapping::select(if_string(type_is_string_, type_),
                                 if_string(envelope_is_string_, envelope_));
  }

 private:
  enum class Member { Other, Type, Envelope };

  bool at_top_member() const { return top_member_; }

  Sink* open(Sink& string) {
    open_ = &string;
    return open_;
  }
  // Flattening every escaped name and the `type` value alike is as cheap as picking them apart, and
  // a space compares with "type", "envelope" or "event" exactly as a line break would. Only escapes
  // yield line breaks; the envelope's form has none.
  void close() {
    if (open_->escaped && !open_->recode) {
      kernels::flatten_line_breaks(open_->decoded.data(),
                                   open_->decoded.data() + open_->decoded.size());
    }
    open_ = nullptr;
  }

  // A later member with the same name replaces an earlier one, string or not.
  void member_value_not_string() {
    if (!at_top_member()) return;
    if (current_ == Member::Type) type_is_string_ = false;
    if (current_ == Member::Envelope) envelope_is_string_ = false;
  }

  void open_container(bool is_object) {
    if (depth_ == 0) top_is_object_ = is_object;
    member_value_not_string();
    ++depth_;
    top_member_ = depth_ == 1 && top_is_object_;
  }
  void close_container() {
    --depth_;
    top_member_ = depth_ == 1 && top_is_object_;
  }

  Sink key_;
  Sink type_;
  Sink envelope_;
  Sink* open_ = nullptr;  // the name or value being decoded
  int depth_ = 0;
  bool top_is_object_ = false;
  // Inside the top-level object itself, where its members' names and values are read.
  bool top_member_ = false;
  Member current_ = Member::Other;
  bool type_is_string_ = false;
  bool envelope_is_string_ = false;
};

}  // namespace

Result<std::optional<std::string_view>, json::ParseError> RecordReader::read(
    json::PaddedText text) {
  EventMemberHandler handler;
  if (auto failure = json::read_json(text, handler)) return Failure{*failure};
  return handler.envelope();
}

}  // namespace kestrilon::translator
