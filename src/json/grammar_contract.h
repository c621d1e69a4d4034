// The contract of the JSON reader's one grammar: what it reports to a handler, how it refuses a
// text, and its entry point. The grammar decides what is accepted, and for every refusal the
// failure code and the byte at fault (json/parse_error.h); it builds nothing itself but hands what
// it reads to a handler chosen at compile time, so that a reader that needs only a few members can
// use one that keeps just those and lets the rest pass without allocating. This header only
// declares: json/grammar_impl.h holds the rules, and json/grammar.h, which a reader includes,
// brings both.
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/padded_text.h"
#include "json/parse_error.h"

namespace kestrilon::json {

/// One accepted numeral. The grammar settles only whether it is accepted; a handler that keeps
/// numbers works out their kind and value from the text, so that a reader that does not keep them
/// pays nothing for them.
struct NumberToken {
  std::string_view numeral;  ///< The numeral's bytes in the text.
  bool negative;             ///< It begins with `-`.
  bool integer;              ///< It has neither a fraction nor an exponent part.
  /// Set when the exponent ran past 32 bits towards zero: the value is 0.0 or -0.0.
  bool zero;
};

/// A sink that has a string decoded where it stands in a writable text: the decoded bytes are
/// never more than the escaped ones, and each is written only over bytes already read. After the
/// string, `decoded` holds them; when the text is refused inside the string, it holds the bytes
/// decoded until then, and the text's bytes after them are its own.
struct InPlaceString {
  std::span<char> decoded;
  bool escaped = false;  ///< Whether any escape was decoded, on success.
};

/// An in-place sink that can have a string's escapes written back in another form instead of
/// decoded: when `recode` is set, each character that an escape stands for goes to `Form`, whose
/// `put_byte(at, byte)` (for a one-letter escape) and `put_code_point(at, code_point)` (for a \u
/// escape or a pair of them) write it at `at`, in no more bytes than the escape took, and return
/// past what they wrote. The plain runs between escapes are kept as they stand either way, so a
/// form suits an output that takes them unchanged; `escaped` still tells whether there was an
/// escape. A handler gives this one sink type for every string and sets `recode` for those it
/// wants in its form.
template <class Form>
struct InPlaceRecodedString : InPlaceString {
  bool recode = false;
};

template <class Sink>
inline constexpr bool kIsRecodedString = false;
template <class Form>
inline constexpr bool kIsRecodedString<InPlaceRecodedString<Form>> = true;

/// The sink type of a handler that never keeps a string.
struct DiscardedString {};

/// What a string's decoded bytes go to: a std::string, which is appended to (a handler that wants
/// only the new string clears it first); an InPlaceString or an InPlaceRecodedString, for a text
/// given as writable; or nothing, for a handler that keeps no strings.
template <class Sink>
concept StringSink = std::same_as<Sink, std::string> || std::same_as<Sink, InPlaceString> ||
    kIsRecodedString<Sink> || std::same_as<Sink, DiscardedString>;

template <class Pointer>
concept StringSinkPointer =
    std::is_pointer_v<Pointer> && StringSink<std::remove_cv_t<std::remove_pointer_t<Pointer>>>;

/// What the grammar reports to, in the order of the text. string_begin and key_begin return the
/// sink for the string about to be read, or nullptr to have it checked but not kept; string_end
/// and key_end follow once it is read. A container's begin comes after its opening bracket has
/// passed the nesting budget, its end after its closing bracket. After a failure nothing more is
/// reported, and what was begun is not ended.
template <class Handler>
concept GrammarHandler = requires(Handler& handler, const NumberToken& number, bool truth) {
  handler.null_value();
  handler.boolean_value(truth);
  handler.number_value(number);
  { handler.string_begin() } -> StringSinkPointer;
  handler.string_end();
  { handler.key_begin() } -> StringSinkPointer;
  handler.key_end();
  handler.array_begin();
  handler.array_end();
  handler.object_begin();
  handler.object_end();
};

/// A handler that is asked, before each array or object value, whether it wants what is inside.
/// When it answers false the container is checked as fully as any other, but nothing inside it
/// is reported, not even its begin and end.
template <class Handler>
concept ChoosesContainers = requires(Handler& handler, bool is_object) {
  { handler.keeps_container(is_object) } -> std::same_as<bool>;
};

/// A handler that keeps nothing: what the grammar reads a container with that a handler declines.
/// A handler that wants only some events can derive from it and state just those; the members it
/// states hide these, since the grammar calls them on the handler's own type.
struct DiscardingHandler {
  void null_value() {}
  void boolean_value(bool) {}
  void number_value(const NumberToken&) {}
  DiscardedString* string_begin() { return nullptr; }
  void string_end() {}
  DiscardedString* key_begin() { return nullptr; }
  void key_end() {}
  void array_begin() {}
  void array_end() {}
  void object_begin() {}
  void object_end() {}
};

/// Reads `text` as exactly one JSON value, with nothing but JSON whitespace around it, and reports
/// it to `handler`. Returns the first failure, or nothing when the text was accepted. Reads only
/// bytes inside `text`, whatever they are.
template <GrammarHandler Handler>
std::optional<ParseError> read_json(std::string_view text, Handler& handler);

/// The same for a writable text, in which a handler may have strings decoded in place.
template <GrammarHandler Handler>
std::optional<ParseError> read_json(std::span<char> text, Handler& handler);

/// The same for a padded writable text; its padding is overwritten.
template <GrammarHandler Handler>
std::optional<ParseError> read_json(PaddedText text, Handler& handler);

}  // namespace kestrilon::json
