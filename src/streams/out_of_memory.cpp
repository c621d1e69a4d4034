#include "streams/out_of_memory.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "streams/platform.h"
#include "streams/platform_calls.h"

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

  // Whatever happens to the write, there is nothing left to do but abort.
  (void)write_unbuffered(
      system_platform(), StandardStream::Error,
      std::string_view(text.data(), static_cast<std::size_t>(end - text.data())));
  std::abort();
}

}  // namespace kestrilon::streams
