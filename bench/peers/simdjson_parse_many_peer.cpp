// The reference a simdjson user picks for JSON Lines: the DOM document stream (`parse_many`),
// whose first stage, the structural index of the next batch, runs on a second thread while the
// documents of the current one are built. Standard input is read in large blocks; the whole lines
// of each block go to one document stream, and a line cut by the end of a block waits for the
// next. The event test and the text record are those of the other peers; the four records of an
// event go out in one write each. Notices go to standard error in a form of its own.
//
// Where it differs from kestrilon: the stream splits documents at white space, not at line ends,
// so a line holding two values would count as two documents; simdjson's own acceptance decides
// the rest, as for the per-line DOM peer, but with no fallback: a line it refuses (an integer
// beyond 64 bits among them) gets a notice and the stream goes on after that line. The runner
// gives it only the workloads whose lines the DOM parser refuses none of.

#include <simdjson.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "dom_event.h"
#include "peer_records.h"

namespace {

using kestrilon::bench::find_event;
using kestrilon::bench::kDomMaxDepth;
using kestrilon::bench::write_event_records;
using kestrilon::bench::write_notice;
namespace dom = simdjson::dom;

/// Bytes asked of each read: a few of the stream's batches, so that its second thread has the
/// next batch to index while the documents of one are built.
constexpr std::size_t kStreamBlock = std::size_t{4} << 20;

class Peer {
 public:
  bool allocate() { return !parser_.allocate(dom::DEFAULT_BATCH_SIZE, kDomMaxDepth); }

  /// Handles the documents of `bytes` (whole lines, followed by the parser's padding); false once
  /// the output fails.
  bool handle_lines(const char* bytes, std::size_t size) {
    std::size_t start = 0;
    std::size_t batch = dom::DEFAULT_BATCH_SIZE;
    while (start < size) {
      dom::document_stream stream;
      if (auto error = parser_.parse_many(bytes + start, size - start, batch).get(stream)) {
        write_notice("simdjson parse_many peer", simdjson::error_message(error), notice_);
        return true;
      }
      bool restarted = false;
      for (auto it = stream.begin(); it != stream.end(); ++it) {
        dom::element document;
        if (auto error = (*it).get(document)) {
          const std::size_t at = start + it.current_index();
          if (error == simdjson::CAPACITY && batch < size - at) {
            // A line longer than a batch: read the rest of the block as one batch.
            batch = size - at;
          } else {
            write_notice("simdjson parse_many peer", simdjson::error_message(error), notice_);
            const void* line_end = std::memchr(bytes + at, '\n', size - at);
            if (line_end == nullptr) return true;
            batch = dom::DEFAULT_BATCH_SIZE;
            start = static_cast<std::size_t>(static_cast<const char*>(line_end) - bytes) + 1;
            restarted = true;
            break;
          }
          start = at;
          restarted = true;
          break;
        }
        std::string_view envelope;
        if (find_event(document, envelope) && !write_event_records(envelope, text_record_)) {
          return false;
        }
      }
      if (!restarted) return true;
    }
    return true;
  }

 private:
  dom::parser parser_;
  std::string text_record_;
  std::string notice_;
};

}  // namespace

int main() {
  Peer peer;
  if (!peer.allocate()) return 1;
  constexpr std::size_t kPadding = simdjson::SIMDJSON_PADDING;
  std::size_t block = kStreamBlock;
  std::unique_ptr<char[]> buffer(new char[block + kPadding]);
  std::size_t end = 0;      // bytes held: a line cut by the end of the last read, then new bytes
  std::size_t scanned = 0;  // bytes before this hold no line feed
  for (;;) {
    const ssize_t count = ::read(0, buffer.get() + end, block - end);
    if (count < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (count == 0) {
      if (end > 0) peer.handle_lines(buffer.get(), end);
      return 0;
    }
    end += static_cast<std::size_t>(count);
    const void* last = ::memrchr(buffer.get() + scanned, '\n', end - scanned);
    if (last == nullptr) {
      scanned = end;
      if (end == block) {
        // A line longer than the block: double it, so that a line of n bytes costs O(n) copying.
        std::unique_ptr<char[]> larger(new char[2 * block + kPadding]);
        std::memcpy(larger.get(), buffer.get(), end);
        buffer = std::move(larger);
        block *= 2;
      }
      continue;
    }
    const auto whole = static_cast<std::size_t>(static_cast<const char*>(last) - buffer.get()) + 1;
    if (!peer.handle_lines(buffer.get(), whole)) return 0;
    std::memmove(buffer.get(), buffer.get() + whole, end - whole);
    end -= whole;
    scanned = 0;
  }
}
