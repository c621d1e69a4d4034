#include "streams/output_writer.h"

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "streams/platform_calls.h"

namespace kestrilon::streams {
namespace {

// Puts a text that arrives in pieces together and hands it to the error stream in one write, so
// that the notices of several processes sharing the stream never interleave. Texts that fit on
// the stack (every notice does) need no memory.
class WholeText {
 public:
  explicit WholeText(std::span<const std::string_view> pieces) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    char* at = inline_.data();
    if (size > inline_.size()) {
      heap_.resize(size);
      at = heap_.data();
    }
    text_ = std::string_view(at, size);
    for (const std::string_view piece : pieces) {
      // An empty view may carry a null pointer, which memcpy must not see.
      if (!piece.empty()) std::memcpy(at, piece.data(), piece.size());
      at += piece.size();
    }
  }
  WholeText(const WholeText&) = delete;
  WholeText& operator=(const WholeText&) = delete;

  std::string_view view() const { return text_; }

 private:
  std::array<char, 512> inline_;
  std::string heap_;
  std::string_view text_;
};

// Written when the error stream has already failed once: if it fails again, nothing can be done.
void write_fatal_report(Platform& platform, const StreamError& error) {
  const std::string reason = to_text(error, platform);
  const std::string_view pieces[] = {
      "kestrilon: fatal error in thread 'main':\nfailed printing to stderr: ", reason, "\n"};
  const WholeText report(pieces);
  (void)write_unbuffered(platform, StandardStream::Error, report.view());
}

}  // namespace

// Consumers read the output line by line: a complete line of up to a buffer's size must reach the
// platform in one write, at the moment its line feed arrives, and a partial line must wait.
Result<Done, StreamError> OutputWriter::write_all_slow(std::string_view bytes) {
  // Most pieces hold no line feed at all, which memchr tells faster than a search from the back.
  const bool has_line_feed =
      !bytes.empty() && std::memchr(bytes.data(), '\n', bytes.size()) != nullptr;
  const std::size_t last_line_feed = has_line_feed ? bytes.rfind('\n') : std::string_view::npos;
  if (last_line_feed == std::string_view::npos) {
    // The buffer ends a complete line (left by a failed write): it goes first, so that the new
    // partial line does not hold it back.
    if (filled_ > 0 && buffer_[filled_ - 1] == '\n') {
      auto flushed = flush_buffer();
      if (!flushed) return flushed;
    }
    return buffer_write_all(bytes);
  }

  const std::string_view lines = bytes.substr(0, last_line_feed + 1);
  const std::string_view tail = bytes.substr(last_line_feed + 1);
  if (filled_ == 0) {
    auto written = write_unbuffered(platform_, StandardStream::Output, lines);
    if (!written) return written;
  } else {
    // The buffered start of a line and its end go out together, in one write where they fit.
    auto buffered = buffer_write_all(lines);
    if (!buffered) return buffered;
    auto flushed = flush_buffer();
    if (!flushed) return flushed;
  }
  return buffer_write_all(tail);
}

Result<Done, StreamError> OutputWriter::buffer_write_all(std::string_view bytes) {
  if (bytes.size() >= buffer_.size() - filled_) {
    if (bytes.size() > buffer_.size() - filled_) {
      auto flushed = flush_buffer();
      if (!flushed) return flushed;
    }
    // A text as large as the buffer gains nothing from being copied into it.
    if (bytes.size() >= buffer_.size()) {
      return write_unbuffered(platform_, StandardStream::Output, bytes);
    }
  }
  // An empty view may carry a null pointer, which memcpy must not see.
  if (!bytes.empty()) std::memcpy(buffer_.data() + filled_, bytes.data(), bytes.size());
  filled_ += bytes.size();
  return Done{};
}

Result<Done, StreamError> OutputWriter::flush_buffer() {
  std::size_t written = 0;
  auto outcome =
      write_fully(platform_, StandardStream::Output, std::string_view(buffer_.data(), filled_),
                  FixedError::WriteZeroBuffered, written);
  // What was written is gone from the buffer even when a later part failed; the rest moves to the
  // front, to be written by a later flush.
  if (written == filled_) {
    filled_ = 0;
  } else if (written > 0) {
    std::memmove(buffer_.data(), buffer_.data() + written, filled_ - written);
    filled_ -= written;
  }
  return outcome;
}

Result<Done, StreamError> ErrorWriter::write_all(std::string_view bytes) {
  return write_unbuffered(platform_, StandardStream::Error, bytes);
}

Result<Done, FatalStop> print_to_stderr(ErrorWriter& err,
                                        std::span<const std::string_view> pieces) {
  const WholeText notice(pieces);
  auto written = err.write_all(notice.view());
  if (!written) {
    write_fatal_report(err.platform(), written.error());
    return Failure{FatalStop{}};
  }
  return Done{};
}

}  // namespace kestrilon::streams
