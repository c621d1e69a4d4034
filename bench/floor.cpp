// The floor for every workload and for one event's latency: the system calls of the filter and
// no JSON at all. Lines are found with memchr in large reads; a line whose bytes hold "event"
// (memmem, nothing parsed) gets four fixed records, with one write each, as an event
// line's records do. Every other line is passed over. So on a stream without events it costs
// what reading and splitting the lines cost, and on one of events what their writes add.

#include <string.h>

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

constexpr std::string_view kEventMark = "\"event\"";

}  // namespace

int main() {
  return kestrilon::bench::for_each_line(0, [](std::string_view line, std::size_t) {
    if (::memmem(line.data(), line.size(), kEventMark.data(), kEventMark.size()) == nullptr) {
      return true;
    }
    for (std::string_view record : kRecords) {
      if (!kestrilon::bench::write_all(1, record)) return false;
    }
    return true;
  });
}
