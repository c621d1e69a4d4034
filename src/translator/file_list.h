// The names in a list of files to check, as --files-from reads them.
#pragma once

#include <string_view>
#include <vector>

namespace kestrilon::translator {

/// The names that the list `bytes` holds, in its order, as views into it. A list that holds a NUL
/// byte is separated by NUL, as `git ls-files -z` and `find -print0` write one: no name can hold
/// NUL, and a line feed is then part of a name. Any other list holds one name per line: a line
/// ends at a line feed, one carriage return directly before it is not part of the name (a list
/// written on Windows), and a last line without a line feed counts, as the input's lines do. Every
/// other byte belongs to its name, as it stands, white space too; an empty name names nothing and
/// is passed over.
std::vector<std::string_view> names_in_list(std::string_view bytes);

}  // namespace kestrilon::translator
