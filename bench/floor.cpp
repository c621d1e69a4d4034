// The floor for an event stream and for one event's latency: the system calls of the filter and
// no JSON at all. Lines are found with memchr in large reads; for every line that is not empty,
// four fixed records go out with one write each, as an event line's records do.

#include <cstddef>
#include <string_view>

#include "peers/line_input.h"

namespace {

constexpr std::string_view kRecords[] = {
    "{\"key\":\"ctrl+s\"}\n",
    "{\"delay_ms\":50}\n",
    "{\"text\":\"floor\\r\"}\n",
    "{\"commit\":true}\n",
};

}  // namespace

int main() {
  return kestrilon::bench::for_each_line(0, [](std::string_view line, std::size_t) {
    if (line.empty()) return true;
    for (std::string_view record : kRecords) {
      if (!kestrilon::bench::write_all(1, record)) return false;
    }
    return true;
  });
}
