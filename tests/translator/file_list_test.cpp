#include "translator/file_list.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestrilon::translator {
namespace {

using namespace std::string_literals;

// The names a list holds: one per line, or separated by NUL once the list holds one NUL.
TEST(FileList, NamesInList) {
  struct Row {
    std::string list;
    std::vector<std::string_view> names;
  };
  const Row rows[] = {
      {"", {}},
      {"\n\n\r\n", {}},
      {"a\nb\n", {"a", "b"}},
      // A last line without a line feed; one carriage return before a line feed.
      {"a\r\nb", {"a", "b"}},
      {"a\r\r\nb\r", {"a\r", "b\r"}},
      // Every other byte is the name's, white space and a backslash too.
      {" a b \n\tc\\d\n", {" a b ", "\tc\\d"}},
      {"a\0b\0"s, {"a", "b"}},
      {"a\nb\0c\r\n\0\0"s, {"a\nb", "c\r\n"}},
      {"\0"s, {}},
      {"a\0b"s, {"a", "b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.list));
    EXPECT_EQ(names_in_list(row.list), row.names);
  }
}

}  // namespace
}  // namespace kestrilon::translator
