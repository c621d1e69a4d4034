#include "translator/file_list.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace kestrilon::translator {

std::vector<std::string_view> names_in_list(std::string_view bytes) {
  const bool by_nul = bytes.find('\0') != std::string_view::npos;
  const char separator = by_nul ? '\0' : '\n';
  std::vector<std::string_view> names;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find(separator);
    std::string_view name = bytes.substr(0, end);
    const bool ended = end != std::string_view::npos;
    bytes.remove_prefix(ended ? end + 1 : bytes.size());
    // As for the input's lines: one carriage return directly before the line feed goes with it.
    if (!by_nul && ended && name.ends_with('\r')) name.remove_suffix(1);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

}  // namespace kestrilon::translator
