/*
 * Wraps write_fully for callers that need only success or failure: the count of bytes taken is
 * dropped.
 */
#include "streams/platform_calls.h"

namespace kestrilon::streams {

Result<Done, StreamError> write_unbuffered(Platform& platform, StandardStream stream,
                                           std::string_view bytes) {
  std::size_t written = 0;
  return write_fully(platform, stream, bytes, FixedError::WriteZero, written);
}

}  // namespace kestrilon::streams
