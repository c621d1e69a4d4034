#include "streams/process.h"

#include <cstdlib>

namespace kestrilon::streams {

StandardStreams& process_streams() {
  static StandardStreams streams(system_platform());
  return streams;
}

void end_process(StandardStreams& streams, int status) {
  // Something is left only after a failed write; the status no longer depends on it.
  (void)streams.output().flush();
  std::exit(status);
}

}  // namespace kestrilon::streams
