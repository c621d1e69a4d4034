/*
 * Checks that the members of an object stay sorted by the bytes of their names with one value for
 * each name, and that a member lookup on other kinds of value gives null.
 */
#include "json/value.h"

#include <gtest/gtest.h>

namespace kestrilon::json {
namespace {

TEST(JsonObject, InsertKeepsByteOrderAndReplaces) {
  JsonObject object;
  object.insert_or_assign("\xc3\xa9", JsonValue(true));
  object.insert_or_assign("b", JsonValue(std::string("x")));
  object.insert_or_assign("a", JsonValue());
  // Replaces a string with a boolean under the same name, so the size stays 3.
  object.insert_or_assign("b", JsonValue(false));
  ASSERT_EQ(object.size(), 3u);
  EXPECT_EQ(object.members()[0].first, "a");
  EXPECT_EQ(object.members()[1].first, "b");
  EXPECT_EQ(object.members()[2].first, "\xc3\xa9");  // 0xC3 sorts after every ASCII byte
  EXPECT_EQ(*object.find("b"), JsonValue(false));
  EXPECT_EQ(object.find("c"), nullptr);
}

TEST(JsonValue, MembersOnlyForObjects) {
  EXPECT_EQ(JsonValue(std::string("type")).get_member("type"), nullptr);
  EXPECT_EQ(JsonValue(JsonValue::Array{}).get_member(""), nullptr);
  EXPECT_EQ(JsonValue().get_member("a"), nullptr);
}

}  // namespace
}  // namespace kestrilon::json
