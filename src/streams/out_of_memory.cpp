#include "streams/out_of_memory.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "streams/platform.h"

namespace kestrilon::streams {
namespace {

char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

}  // namespace

void report_out_of_memory(std::size_t size) {
  constexpr std::string_view kPrefix = "memory allocation of ";
  constexpr std::string_view kSuffix = " bytes failed\n";
  // Room for the longest size in decimal; the whole report stays on the stack, since there is no
  // memory to be had.
  constexpr std::size_t kDigits = std::numeric_limits<std::size_t>::digits10 + 1;
  std::array<char, kPrefix.size() + kDigits + kSuffix.size()> text;
  char* end = put(text.data(), kPrefix);
  end = std::to_chars(end, end + kDigits, size).ptr;
  end = put(end, kSuffix);

  Platform& platform = system_platform();
  const char* next = text.data();
  while (next != end) {
    auto taken = platform.write(StandardStream::Error,
                                std::span<const char>(next, static_cast<std::size_t>(end - next)));
    if (!taken) {
      if (taken.error().kind() == StreamErrorKind::Interrupted) continue;
      break;
    }
    if (taken.value() == 0) break;
    next += taken.value();
  }
  std::abort();
}

}  // namespace kestrilon::streams
