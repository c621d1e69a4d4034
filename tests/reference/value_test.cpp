#include "reference/value.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

namespace kestrilon::json {
namespace {

TEST(JsonObject, InsertKeepsByteOrderAndReplaces) {
  JsonObject object;
  object.insert_or_assign("\xc3\xa9", JsonValue(true));
  object.insert_or_assign("b", JsonValue(std::string("x")));
  object.insert_or_assign("a", JsonValue());
  object.insert_or_assign("b", JsonValue(false));
  ASSERT_EQ(object.size(), 3u);
  EXPECT_EQ(object.members()[0].first, "a");
  EXPECT_EQ(object.members()[1].first, "b");
  EXPECT_EQ(object.members()[2].first, "\xc3\xa9");  // 0xC3 sorts after every ASCII byte
  EXPECT_EQ(*object.find("b"), JsonValue(false));
  EXPECT_EQ(object.find("c"), nullptr);
}

// Numbers are equal only in the same kind: the reference tells 1 from 1.0 and -0.0 from 0.0, as
// the kinds the reader gives them are part of what it is held to.
TEST(JsonNumber, EqualOnlyInTheSameKindAndValue) {
  using N = JsonNumber;
  const N numbers[] = {N::from_unsigned(1),  N::from_unsigned(2),  N::from_negative(-1),
                       N::from_negative(-2), N::from_double(1.0),  N::from_double(-1.0),
                       N::from_double(0.0),  N::from_double(-0.0), N::from_unsigned(0)};
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    for (std::size_t j = 0; j < std::size(numbers); ++j) {
      EXPECT_EQ(numbers[i] == numbers[j], i == j) << i << " and " << j;
    }
  }
  EXPECT_EQ(N::from_double(2.5), N::from_double(2.5));
  EXPECT_EQ(N::from_negative(-7), N::from_negative(-7));
}

TEST(JsonValue, MembersOnlyForObjects) {
  EXPECT_EQ(JsonValue(std::string("type")).get_member("type"), nullptr);
  EXPECT_EQ(JsonValue(JsonValue::Array{}).get_member(""), nullptr);
  EXPECT_EQ(JsonValue().get_member("a"), nullptr);
}

}  // namespace
}  // namespace kestrilon::json
