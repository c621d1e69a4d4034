// kestrilon: reads JSON Lines on standard input and writes four action records for every event.
// It takes no arguments and reads no configuration.

#include "streams/process.h"
#include "translator/line_loop.h"

int main() {
  kestrilon::streams::StandardStreams& streams = kestrilon::streams::process_streams();
  kestrilon::translator::LoopEnd end = kestrilon::translator::run_line_loop(streams);
  kestrilon::streams::end_process(streams, kestrilon::translator::exit_status(end));
}
