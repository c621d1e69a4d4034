#include "streams/console.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "kernels/kernels.h"
#include "support/unicode.h"

namespace kestrilon::streams {
namespace {

constexpr std::uint32_t kCtrlZ = 0x1A;

// How many bytes the character starting with `lead` claims. Only used to find where characters
// end; whether the bytes really form one is left to is_valid_utf8, so a byte that cannot start a
// character counts as one of its own and fails there.
std::size_t claimed_length(unsigned char lead) {
  const std::size_t length = unicode::sequence_length(lead);
  return length == 0 ? 1 : length;
}

// The length of `bytes` without a character that is cut short at their end.
std::size_t complete_prefix(std::string_view bytes) {
  const std::size_t look_back = std::min<std::size_t>(4, bytes.size());
  for (std::size_t k = 1; k <= look_back; ++k) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - k]);
    if (!unicode::is_continuation(byte)) {
      return claimed_length(byte) > k ? bytes.size() - k : bytes.size();
    }
  }
  // Only continuation bytes at the end: nothing to wait for, is_valid_utf8 rejects them.
  return bytes.size();
}

// Converts `bytes`, already known to be UTF-8, to UTF-16 into `units` (one unit per byte is
// always enough). Returns the number of units.
std::size_t utf8_to_utf16(std::string_view bytes, std::span<Utf16Unit> units) {
  std::size_t out = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t length = claimed_length(static_cast<unsigned char>(bytes[i]));
    const std::uint32_t code_point = unicode::decode_utf8(bytes.data() + i, length);
    i += length;
    if (code_point >= unicode::kFirstSupplementary) {
      units[out++] = static_cast<Utf16Unit>(unicode::leading_surrogate(code_point));
      units[out++] = static_cast<Utf16Unit>(unicode::trailing_surrogate(code_point));
    } else {
      units[out++] = static_cast<Utf16Unit>(code_point);
    }
  }
  return out;
}

// The number of leading bytes of the UTF-8 `bytes` whose units lie within the first `taken`.
// A character whose high surrogate was taken counts as taken, so that it is never sent twice.
std::size_t bytes_within_units(std::string_view bytes, std::size_t taken) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < bytes.size() && units < taken) {
    const std::size_t length = claimed_length(static_cast<unsigned char>(bytes[i]));
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return i;
}

// The position of the first surrogate in `units` that is not half of a pair, or units.size().
// A high surrogate at the very end is not counted: its low half may come with the next read.
std::size_t first_unpaired(std::span<const Utf16Unit> units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (unicode::is_leading_surrogate(units[i])) {
      if (i + 1 == units.size()) break;
      if (!unicode::is_trailing_surrogate(units[i + 1])) return i;
      ++i;
    } else if (unicode::is_trailing_surrogate(units[i])) {
      return i;
    }
  }
  return units.size();
}

// One batch of UTF-16 units to look at, at the front of the caller's units: those that a read
// left for later, or a new read with the held high surrogate in front.
struct Batch {
  /// How many units; 0 only for a read that brought nothing (a Ctrl-Z alone), the end of input.
  std::size_t size = 0;
  /// Ctrl-Z ended the read (and is not among the units): what came before it goes without a
  /// line end.
  bool woken = false;
  /// The read brought nothing after the held high surrogate, the batch's one unit: no low half
  /// can follow it, so it is unpaired.
  bool held_is_unpaired = false;
};

// The next batch, into `units`, whose size is the most that one read may bring.
Result<Batch, StreamError> next_batch(ConsoleApi& console, ConsoleInputState& state,
                                      std::span<Utf16Unit> units) {
  if (state.pending_count > 0) {
    std::copy_n(state.pending.begin(), state.pending_count, units.begin());
    const Batch batch{state.pending_count, state.pending_woken, false};
    state.pending_count = 0;
    return batch;
  }
  const std::size_t first = state.held ? 1 : 0;
  if (state.held) units[0] = *state.held;
  for (;;) {
    const auto read = console.read_console(units.subspan(first), kCtrlZWakeupMask);
    if (!read) return Failure{read.error()};
    std::size_t count = std::min(read.value(), units.size() - first);
    // Ctrl-C and Ctrl-Break end a read with nothing in it and this error; the input goes on.
    if (count == 0 && console.last_error() == kErrorOperationAborted) continue;
    state.held.reset();
    // Ctrl-Z woke the read up: what was typed before it is handed over without a line end.
    const bool woken = count > 0 && units[first + count - 1] == kCtrlZ;
    if (woken) --count;
    return Batch{first + count, woken, first == 1 && count == 0};
  }
}

// Hands over the whole lines of `batch` and what it holds of the line after them, converted into
// `buffer`, or the error of a line with an unpaired surrogate, keeping in `state` what waits for
// the next call. Nothing when the batch leaves nothing to hand over yet: the caller reads again.
std::optional<Result<std::size_t, StreamError>> deliver_lines(ConsoleInputState& state,
                                                              std::span<const Utf16Unit> batch,
                                                              const Batch& info,
                                                              std::span<char> buffer) {
  if (state.skipping_line) {
    // The rest of a line that held an unpaired surrogate goes, up to its line feed.
    const auto line_feed = std::find(batch.begin(), batch.end(), Utf16Unit{'\n'});
    if (line_feed == batch.end()) return std::nullopt;
    state.skipping_line = false;
    batch = batch.subspan(static_cast<std::size_t>(line_feed - batch.begin()) + 1);
  }

  const std::size_t unpaired = info.held_is_unpaired ? 0 : first_unpaired(batch);
  if (unpaired == batch.size()) {
    std::size_t whole = batch.size();
    // The read stopped between the two halves of a pair; the low half comes with the next read.
    if (whole > 0 && unicode::is_leading_surrogate(batch[whole - 1])) {
      state.held = batch[whole - 1];
      --whole;
    }
    // Nothing came but what is held or skipped: 0 bytes would read as the end of input, so ask
    // again, also after a Ctrl-Z that followed a high surrogate, which the next read may pair.
    if (whole == 0) return std::nullopt;
    return *utf16_to_utf8(batch.first(whole), buffer);
  }

  // Lines that end before the unpaired unit are whole and go first; the rest waits.
  const auto before = batch.first(unpaired);
  const auto last_line_feed = std::find(before.rbegin(), before.rend(), Utf16Unit{'\n'});
  const std::size_t lines = static_cast<std::size_t>(before.rend() - last_line_feed);
  const auto keep = [&](std::size_t from) {
    const auto rest = batch.subspan(from);
    std::copy(rest.begin(), rest.end(), state.pending.begin());
    state.pending_count = rest.size();
    state.pending_woken = info.woken;
  };
  if (lines > 0) {
    keep(lines);
    return *utf16_to_utf8(batch.first(lines), buffer);
  }
  // The line with the unpaired unit fails as a whole: its units up to its line feed go now,
  // and when its line feed has not come yet, the reads until it.
  const auto after = batch.subspan(unpaired);
  const auto line_feed = std::find(after.begin(), after.end(), Utf16Unit{'\n'});
  if (line_feed == after.end()) {
    state.skipping_line = true;
  } else {
    keep(unpaired + static_cast<std::size_t>(line_feed - after.begin()) + 1);
  }
  return Failure{StreamError::fixed(FixedError::ConsoleInputSurrogate)};
}

}  // namespace

std::optional<std::size_t> utf16_to_utf8(std::span<const Utf16Unit> units, std::span<char> bytes) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t code_point = units[i];
    if (unicode::is_leading_surrogate(code_point)) {
      if (i + 1 == units.size() || !unicode::is_trailing_surrogate(units[i + 1])) {
        return std::nullopt;
      }
      code_point = unicode::join_surrogates(code_point, units[++i]);
    } else if (unicode::is_trailing_surrogate(code_point)) {
      return std::nullopt;
    }
    out += unicode::encode_utf8(code_point, bytes.data() + out);
  }
  return out;
}

Result<std::size_t, StreamError> read_console_input(ConsoleApi& console, ConsoleInputState& state,
                                                    std::span<char> buffer) {
  // A unit becomes at most 3 bytes (a surrogate pair, 2 units, becomes 4), so asking for no more
  // units than a third of the buffer gives every converted byte its place: nothing is left over
  // that would have to wait for the next call. Two units are the least that can make progress
  // with a held surrogate in front.
  const std::size_t capacity = std::min(kConsoleReadUnits, buffer.size() / 3);
  if (capacity < 2 || state.pending_count > capacity) {
    return Failure{StreamError::platform(kErrorInsufficientBuffer, StreamErrorKind::Other)};
  }
  std::array<Utf16Unit, kConsoleReadUnits> units;
  for (;;) {
    const auto batch = next_batch(console, state, std::span(units).first(capacity));
    if (!batch) return Failure{batch.error()};
    // A Ctrl-Z alone: 0 bytes, the end of input.
    if (batch.value().size == 0) return std::size_t{0};
    if (auto delivered = deliver_lines(state, std::span(units).first(batch.value().size),
                                       batch.value(), buffer)) {
      return *delivered;
    }
  }
}

Result<std::size_t, StreamError> write_console_output(ConsoleApi& console,
                                                      ConsoleOutputState& state,
                                                      std::span<const char> bytes) {
  // The held bytes go in front of the new ones, in one chunk of at most 4096 bytes.
  std::array<char, kConsoleWriteBytes> chunk;
  const std::size_t held = state.held_count;
  std::memcpy(chunk.data(), state.held.data(), held);
  const std::size_t offered = std::min(bytes.size(), chunk.size() - held);
  std::memcpy(chunk.data() + held, bytes.data(), offered);
  const std::string_view text(chunk.data(), held + offered);

  if (console.output_code_page() == kUtf8CodePage) {
    // The console decodes each write on its own: a character cut by the chunk size would show as
    // replacement characters, so the chunk ends before it and the caller offers it again. The
    // bytes themselves pass unchecked.
    const std::size_t sent = offered < bytes.size() ? complete_prefix(text) : text.size();
    const auto written = console.write_bytes(text.substr(0, sent));
    if (!written) return Failure{written.error()};
    const std::size_t taken = std::min(written.value(), sent);
    if (taken < held) {
      std::memmove(state.held.data(), state.held.data() + taken, held - taken);
      state.held_count = held - taken;
      return std::size_t{0};
    }
    state.held_count = 0;
    return taken - held;
  }

  const std::size_t complete = complete_prefix(text);
  const std::size_t unfinished = text.size() - complete;
  // A character cut short where the caller's bytes end is held until its next write completes it;
  // one cut short by the chunk size is left to the caller, who offers it again.
  const bool hold_unfinished = offered == bytes.size();
  const std::size_t consumed = hold_unfinished ? offered : offered - unfinished;
  const std::string_view whole = text.substr(0, complete);
  if (!kernels::is_valid_utf8(whole)) {
    state.held_count = 0;
    return Failure{StreamError::fixed(FixedError::ConsoleOutputNotUtf8)};
  }

  std::size_t taken_units = 0;
  std::size_t unit_count = 0;
  if (!whole.empty()) {
    std::array<Utf16Unit, kConsoleWriteBytes> units;
    unit_count = utf8_to_utf16(whole, units);
    const auto written = console.write_console(std::span(units).first(unit_count));
    if (!written) return Failure{written.error()};
    taken_units = written.value();
  }
  if (taken_units < unit_count) {
    // The console took only part of the text: report the characters it took, and let the caller
    // offer the rest again.
    const std::size_t covered = bytes_within_units(whole, taken_units);
    if (covered == 0) return std::size_t{0};
    state.held_count = 0;
    return covered - held;
  }
  state.held_count = hold_unfinished ? unfinished : 0;
  std::memcpy(state.held.data(), text.data() + complete, state.held_count);
  return consumed;
}

}  // namespace kestrilon::streams
