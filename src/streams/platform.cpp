#include "streams/platform.h"

#include <string>

namespace kestrilon::streams {

// Out of line, as a failure's text is made only on the way out: inlined, it would crowd the loops
// that report failures.
std::string to_text(const StreamError& error, const Platform& platform) {
  if (error.is_fixed()) return message(error.fixed_error());
  return platform_error_text(platform.error_message(error.code()), error.code());
}

}  // namespace kestrilon::streams
