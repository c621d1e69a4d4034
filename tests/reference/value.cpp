#include "reference/value.h"

#include <algorithm>
#include <bit>

namespace kestrilon::json {

bool operator==(const JsonNumber& a, const JsonNumber& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JsonNumber::Kind::Unsigned:
      return a.as_unsigned() == b.as_unsigned();
    case JsonNumber::Kind::Negative:
      return a.as_negative() == b.as_negative();
    case JsonNumber::Kind::Double:
      return std::bit_cast<std::uint64_t>(a.as_double()) ==
             std::bit_cast<std::uint64_t>(b.as_double());
  }
  return false;
}

JsonObject::JsonObject() = default;
JsonObject::JsonObject(JsonObject&&) noexcept = default;
JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;
JsonObject::JsonObject(const JsonObject&) = default;
JsonObject& JsonObject::operator=(const JsonObject&) = default;
JsonObject::~JsonObject() = default;

namespace {

// std::string compares through char_traits<char>, which orders as unsigned bytes.
bool key_less(const JsonObject::Member& a, const JsonObject::Member& b) {
  return a.first < b.first;
}

}  // namespace

JsonObject JsonObject::from_members(std::vector<Member> members) {
  // A stable sort keeps equal keys in text order, so the last of each run is the one that counts.
  // Most objects are small, and an insertion sort needs no scratch buffer for them.
  if (members.size() <= 16) {
    for (auto it = members.begin(); it != members.end(); ++it) {
      for (auto at = it; at != members.begin() && key_less(*at, *(at - 1)); --at) {
        std::iter_swap(at, at - 1);
      }
    }
  } else {
    std::stable_sort(members.begin(), members.end(), key_less);
  }
  auto kept = members.begin();
  for (auto it = members.begin(); it != members.end(); ++it) {
    auto next = it + 1;
    if (next != members.end() && next->first == it->first) continue;
    if (kept != it) *kept = std::move(*it);
    ++kept;
  }
  members.erase(kept, members.end());
  JsonObject object;
  object.members_ = std::move(members);
  return object;
}

void JsonObject::insert_or_assign(std::string key, JsonValue value) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key,
                             [](const Member& m, const std::string& k) { return m.first < k; });
  if (it != members_.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    members_.emplace(it, std::move(key), std::move(value));
  }
}

const JsonValue* JsonObject::find(std::string_view key) const {
  auto it = std::lower_bound(members_.begin(), members_.end(), key,
                             [](const Member& m, std::string_view k) { return m.first < k; });
  if (it != members_.end() && it->first == key) return &it->second;
  return nullptr;
}

std::size_t JsonObject::size() const {
  return members_.size();
}

bool JsonObject::empty() const {
  return members_.empty();
}

bool operator==(const JsonObject& a, const JsonObject& b) {
  return a.members_ == b.members_;
}

const JsonValue* JsonValue::get_member(std::string_view key) const {
  const auto* object = std::get_if<JsonObject>(&data_);
  return object != nullptr ? object->find(key) : nullptr;
}

}  // namespace kestrilon::json
