// The JSON value model of the reference reader (reference/parse_json.h): six kinds, objects with
// unique keys in byte order, numbers in three kinds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kestrilon::json {

/// A JSON number as read: an unsigned or a negative 64-bit integer, or a finite double.
class JsonNumber {
 public:
  enum class Kind { Unsigned, Negative, Double };

  static JsonNumber from_unsigned(std::uint64_t value) { return JsonNumber(value); }
  /// `value` must be below 0.
  static JsonNumber from_negative(std::int64_t value) { return JsonNumber(value); }
  /// `value` must be finite.
  static JsonNumber from_double(double value) { return JsonNumber(value); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  std::uint64_t as_unsigned() const { return std::get<0>(value_); }
  std::int64_t as_negative() const { return std::get<1>(value_); }
  double as_double() const { return std::get<2>(value_); }

  /// Same kind and same value; doubles compare by their bits, so -0.0 differs from 0.0.
  friend bool operator==(const JsonNumber& a, const JsonNumber& b);

 private:
  explicit JsonNumber(std::uint64_t v) : value_(std::in_place_index<0>, v) {}
  explicit JsonNumber(std::int64_t v) : value_(std::in_place_index<1>, v) {}
  explicit JsonNumber(double v) : value_(std::in_place_index<2>, v) {}

  std::variant<std::uint64_t, std::int64_t, double> value_;
};

class JsonValue;

/// A map from string keys to values. Keys are unique and held in ascending order of their bytes,
/// compared as unsigned bytes (a prefix first).
class JsonObject {
 public:
  using Member = std::pair<std::string, JsonValue>;

  JsonObject();
  JsonObject(JsonObject&&) noexcept;
  JsonObject& operator=(JsonObject&&) noexcept;
  JsonObject(const JsonObject&);
  JsonObject& operator=(const JsonObject&);
  ~JsonObject();

  /// Builds an object from members in the order of a text: a later member with the same key
  /// replaces the earlier one. Sorts once, so a large object costs n log n, not n squared.
  static JsonObject from_members(std::vector<Member> members);

  /// Stores `value` under `key`, replacing the value already stored there.
  void insert_or_assign(std::string key, JsonValue value);
  /// The value stored under `key` (compared byte for byte), or nullptr.
  const JsonValue* find(std::string_view key) const;

  std::size_t size() const;
  bool empty() const;
  /// The members in key order.
  const std::vector<Member>& members() const { return members_; }

  friend bool operator==(const JsonObject& a, const JsonObject& b);

 private:
  std::vector<Member> members_;
};

/// The six kinds of JSON value.
enum class JsonKind { Null, Boolean, Number, String, Array, Object };

/// One JSON value. It owns its whole tree; nothing is shared between values.
class JsonValue {
 public:
  using Array = std::vector<JsonValue>;

  /// The null value.
  JsonValue() = default;
  explicit JsonValue(bool value) : data_(value) {}
  explicit JsonValue(JsonNumber value) : data_(value) {}
  /// A string of any bytes, U+0000 included.
  explicit JsonValue(std::string value) : data_(std::move(value)) {}
  explicit JsonValue(Array value) : data_(std::move(value)) {}
  explicit JsonValue(JsonObject value) : data_(std::move(value)) {}

  JsonKind kind() const { return static_cast<JsonKind>(data_.index()); }
  bool is_null() const { return kind() == JsonKind::Null; }
  bool is_boolean() const { return kind() == JsonKind::Boolean; }
  bool is_number() const { return kind() == JsonKind::Number; }
  bool is_string() const { return kind() == JsonKind::String; }
  bool is_array() const { return kind() == JsonKind::Array; }
  bool is_object() const { return kind() == JsonKind::Object; }

  /// Access to the held value; each requires the matching kind.
  bool as_boolean() const { return std::get<bool>(data_); }
  const JsonNumber& as_number() const { return std::get<JsonNumber>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  const JsonObject& as_object() const { return std::get<JsonObject>(data_); }

  /// The string's text, or nullptr when this is not a string.
  const std::string* if_string() const { return std::get_if<std::string>(&data_); }

  /// For an object, the value stored under `key`; nullptr for a missing key and for every other
  /// kind of value.
  const JsonValue* get_member(std::string_view key) const;

  friend bool operator==(const JsonValue& a, const JsonValue& b) = default;

 private:
  std::variant<std::monostate, bool, JsonNumber, std::string, Array, JsonObject> data_;
};

}  // namespace kestrilon::json
