// Fuzzes the whole line loop in-process over the scripted platform. The first bytes of an input
// choose how the rest reaches the loop (the size of each read, interrupted reads, one read that
// fails) and how much each write to the output and error streams takes; the rest is standard
// input.
//
// The expected run is worked out from a plain model that shares nothing with the loop's input
// path: lines split at line feeds, UTF-8 checked and white space trimmed by decoding code points,
// each line read by parse_json (the value-building handler, where the loop uses the record
// reader), and the four records written out by hand. The loop must write exactly that and end as
// the rules give (the end of input, or the read failure with status 1), and every output line must
// read back as a one-member object. With whole
// writes, a record line of up to 1024 bytes must reach the platform in one write and no write may
// hold the bytes of two lines.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_platform.h"
#include "reference/parse_json.h"
#include "reference/value_records.h"
#include "streams/process.h"
#include "translator/line_loop.h"
#include "translator/record_reader.h"

namespace {

using kestrilon::streams::FakePlatform;
using kestrilon::streams::StandardStream;
using kestrilon::streams::StreamError;

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "line loop fuzz: %s\n", what);
  std::abort();
}

// Decodes one UTF-8 character at the start of `bytes`: its code point and length, or nothing when
// the bytes there are not well-formed UTF-8 (overlong, surrogate, above U+10FFFF, cut, stray).
struct Decoded {
  std::uint32_t code_point;
  std::size_t length;
};

std::optional<Decoded> decode(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  std::uint32_t code_point = 0;
  if (lead < 0x80) return Decoded{lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code_point = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code_point = lead & 0x07u;
  } else {
    return std::nullopt;
  }
  if (bytes.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < kSmallest[length]) return std::nullopt;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return std::nullopt;
  if (code_point > 0x10FFFF) return std::nullopt;
  return Decoded{code_point, length};
}

bool valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto decoded = decode(bytes);
    if (!decoded) return false;
    bytes.remove_prefix(decoded->length);
  }
  return true;
}

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Trims valid UTF-8 by decoding it into code points.
std::string_view trimmed(std::string_view text) {
  std::vector<Decoded> characters;
  for (std::string_view rest = text; !rest.empty();) {
    const Decoded decoded = *decode(rest);
    characters.push_back(decoded);
    rest.remove_prefix(decoded.length);
  }
  std::size_t first = 0;
  std::size_t start = 0;
  while (first < characters.size() && is_white_space(characters[first].code_point)) {
    start += characters[first++].length;
  }
  std::size_t last = characters.size();
  std::size_t end = text.size();
  while (last > first && is_white_space(characters[last - 1].code_point)) {
    end -= characters[--last].length;
  }
  return text.substr(start, end - start);
}

// A JSON string as the records show it: only the quotation mark, the backslash and the controls
// escaped, the controls by their short escape where they have one, else as \u00xx.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

struct Expected {
  std::string out;
  std::string err;
};

// The run the rules give for `input`.
Expected expected_run(std::string_view input) {
  const std::string notice = "kestrilon: skipping unparseable line: ";
  Expected expected;
  while (!input.empty()) {
    const std::size_t feed = input.find('\n');
    std::string_view line = input.substr(0, feed);
    input.remove_prefix(feed == std::string_view::npos ? input.size() : feed + 1);
    if (!valid_utf8(line)) {
      expected.err += notice + "stream did not contain valid UTF-8\n";
      continue;
    }
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    const std::string_view text = trimmed(line);
    if (text.empty()) continue;
    const auto value = kestrilon::json::parse_json(text);
    if (!value) {
      expected.err += notice + kestrilon::json::parse_error_text(text, value.error()) + "\n";
      continue;
    }
    const auto envelope = kestrilon::translator::testing::event_envelope(value.value());
    if (!envelope) continue;
    std::string flat(*envelope);
    for (char& c : flat) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    expected.out += "{\"key\":\"ctrl+s\"}\n{\"delay_ms\":50}\n{\"text\":" + quoted(flat + "\r") +
                    "}\n{\"commit\":true}\n";
  }
  return expected;
}

// Every output line reads back as an object with exactly one member.
void check_records_read_back(std::string_view out) {
  while (!out.empty()) {
    const std::size_t feed = out.find('\n');
    require(feed != std::string_view::npos, "output ends inside a line");
    const auto record = kestrilon::json::parse_json(out.substr(0, feed));
    require(record.ok(), "an output line does not read back");
    require(record.value().is_object() && record.value().as_object().size() == 1,
            "an output line is not a one-member object");
    out.remove_prefix(feed + 1);
  }
}

// With whole writes: a write never holds bytes of two lines, and a line of up to 1024 bytes
// arrives in exactly one write.
void check_write_shape(const std::vector<std::string>& writes) {
  std::size_t line_so_far = 0;  // bytes of the current line written by earlier calls
  for (const std::string& write : writes) {
    const std::size_t feed = write.find('\n');
    require(feed == std::string::npos || feed + 1 == write.size(), "a write holds two lines");
    if (feed == std::string::npos) {
      line_so_far += write.size();
      continue;
    }
    const std::size_t line_length = line_so_far + write.size();
    require(line_length > kestrilon::streams::kOutputBufferSize || line_so_far == 0,
            "a short record line took more than one write");
    line_so_far = 0;
  }
  require(line_so_far == 0, "a record line was left unfinished");
}

constexpr std::array<std::size_t, 16> kReadSizes = {
    1, 2, 3, 5, 7, 16, 64, 100, 511, 1023, 1024, 4096, 12288, 65536, 262144, 262145};
constexpr std::array<std::size_t, 8> kWriteLimits = {0, 0, 0, 0, 1, 3, 17, 1000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t read_size = kReadSizes[data[0] % kReadSizes.size()];
  const bool interrupt_reads = (data[0] & 0x10) != 0;
  // With this bit, read number `failing_read` fails once with an input/output error.
  const bool read_fails = (data[0] & 0x20) != 0;
  const std::size_t failing_read = 1 + (data[1] >> 3);
  const std::size_t out_limit = kWriteLimits[data[1] % kWriteLimits.size()];
  const std::size_t err_limit = kWriteLimits[(data[1] >> 3) % kWriteLimits.size()];
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

  FakePlatform platform;
  const StreamError io_error = StreamError::platform(5, kestrilon::streams::StreamErrorKind::Other);
  std::size_t delivered = input.size();  // input bytes read before the failing read
  std::size_t reads = 0;
  for (std::size_t at = 0; at < input.size(); at += read_size) {
    if (interrupt_reads) platform.add_read_error(kestrilon::streams::interrupted_error());
    if (read_fails && ++reads == failing_read) {
      platform.add_read_error(io_error);
      delivered = at;
    }
    platform.add_input(input.substr(at, read_size));
  }
  // Past the input, the read that would see its end fails instead.
  if (read_fails && reads < failing_read) platform.add_read_error(io_error);
  if (out_limit != 0) platform.limit_writes(StandardStream::Output, out_limit);
  if (err_limit != 0) platform.limit_writes(StandardStream::Error, err_limit);

  auto streams = std::make_unique<kestrilon::streams::StandardStreams>(platform);
  const auto end = kestrilon::translator::run_line_loop(*streams);
  require(streams->output().buffered() == 0, "output was left in the buffer");

  // After a read failure: the complete lines before it are handled, the start of a line it cut
  // is dropped (or reported, when it is already no UTF-8), and the failure is reported.
  Expected expected;
  if (read_fails) {
    require(end == kestrilon::translator::LoopEnd::ReadFailed, "the loop did not fail the read");
    require(kestrilon::translator::exit_status(end) == 1, "the status is not 1");
    const std::string_view read = input.substr(0, delivered);
    const std::size_t complete = read.rfind('\n') + 1;
    expected = expected_run(read.substr(0, complete));
    if (!valid_utf8(read.substr(complete))) {
      expected.err += "kestrilon: skipping unparseable line: stream did not contain valid UTF-8\n";
    }
    expected.err += "kestrilon: error reading input: fake error 5 (os error 5)\n";
  } else {
    require(end == kestrilon::translator::LoopEnd::InputEnded, "the loop ended otherwise");
    require(kestrilon::translator::exit_status(end) == 0, "the status is not 0");
    expected = expected_run(input);
  }
  const std::string out = platform.written(StandardStream::Output);
  require(out == expected.out, "the output differs from the model");
  require(platform.written(StandardStream::Error) == expected.err,
          "the notices differ from the model");
  check_records_read_back(out);
  if (out_limit == 0) check_write_shape(platform.offered(StandardStream::Output));
  return 0;
}
