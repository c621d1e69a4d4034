// A handler that writes down everything the grammar reports, in order, as one text: two reads
// that report the same things leave the same record. Strings are kept whole in a std::string, or
// decoded in place when the text is writable; containers inside the top-level value may be
// declined, so that the grammar that reads declined containers is recorded too (as "skipped").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/grammar.h"
#include "json/parse_error.h"

namespace kestrilon::json::testing {

enum class StringKeeping { Appended, InPlace };

template <StringKeeping kKeeping>
class RecordingHandler {
 public:
  using Sink = std::conditional_t<kKeeping == StringKeeping::InPlace, InPlaceString, std::string>;

  explicit RecordingHandler(bool declines_nested) : declines_nested_(declines_nested) {}

  void null_value() { log_ += "null;"; }
  void boolean_value(bool value) { log_ += value ? "true;" : "false;"; }
  void number_value(const NumberToken& token) {
    log_ += "number ";
    log_ += token.numeral;
    log_ += token.negative ? " -" : " +";
    log_ += token.integer ? " integer" : " real";
    log_ += token.zero ? " zero;" : ";";
  }
  Sink* string_begin() { return open(); }
  void string_end() { close("string"); }
  Sink* key_begin() { return open(); }
  void key_end() { close("key"); }
  bool keeps_container(bool is_object) {
    if (!declines_nested_ || depth_ == 0) return true;
    log_ += is_object ? "skipped object;" : "skipped array;";
    return false;
  }
  void array_begin() { open_container("["); }
  void array_end() { close_container("]"); }
  void object_begin() { open_container("{"); }
  void object_end() { close_container("}"); }

  const std::string& log() const { return log_; }

 private:
  Sink* open() {
    if constexpr (kKeeping == StringKeeping::Appended) sink_.clear();
    return &sink_;
  }
  void close(std::string_view kind) {
    log_ += kind;
    log_ += ' ';
    if constexpr (kKeeping == StringKeeping::Appended) {
      log_ += sink_;
    } else {
      log_.append(sink_.decoded.data(), sink_.decoded.size());
      log_ += sink_.escaped ? " escaped" : "";
    }
    log_ += ';';
  }
  void open_container(std::string_view bracket) {
    ++depth_;
    log_ += bracket;
  }
  void close_container(std::string_view bracket) {
    --depth_;
    log_ += bracket;
  }

  bool declines_nested_;
  int depth_ = 0;
  Sink sink_{};
  std::string log_;
};

/// What one read reported, and how it ended.
struct Reading {
  std::string log;
  std::optional<ParseError> failure;
};

inline std::string describe(const Reading& reading) {
  std::string text = reading.log;
  if (reading.failure) {
    const ParseError& failure = *reading.failure;
    text += " failed: " + std::to_string(static_cast<int>(failure.code)) + " at " +
            std::to_string(failure.offset);
  }
  return text;
}

}  // namespace kestrilon::json::testing
