// The escapes of a string in compact JSON: only the quotation mark, the backslash and the bytes
// 0x00 to 0x1F are escaped, each in its shortest form; every other byte is copied as it is.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "kernels/kernels.h"
#include "streams/line_buffer.h"

namespace kestrilon::translator {

namespace detail {

struct EscapeEncodeTable {
  // Each entry holds its length in the first byte, then up to six bytes of the escape.
  std::array<std::array<char, 7>, 256> entries{};

  constexpr EscapeEncodeTable() {
    constexpr char kHex[] = "0123456789abcdef";
    for (int byte = 0; byte < 0x20; ++byte) {
      entries[static_cast<std::size_t>(byte)] = {
          6, '\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
    }
    set('"', "\\\"");
    set('\\', "\\\\");
    set('\b', "\\b");
    set('\t', "\\t");
    set('\n', "\\n");
    set('\f', "\\f");
    set('\r', "\\r");
  }

  constexpr void set(char byte, const char (&escape)[3]) {
    entries[static_cast<unsigned char>(byte)] = {2, escape[0], escape[1]};
  }
};

inline constexpr EscapeEncodeTable kEscapes;

}  // namespace detail

/// The escape for a string byte that needs one (quotation mark, backslash, 0x00 to 0x1F), or an
/// empty view for a byte that is copied unchanged. Six bytes can always be read from its start.
inline std::string_view escape_for(unsigned char byte) {
  const auto& entry = detail::kEscapes.entries[byte];
  return {entry.data() + 1, static_cast<std::size_t>(entry[0])};
}

namespace detail {

/// Escapes the string-special bytes of a block already copied to `out` as it is, byte i at
/// out + i, and returns where byte 0 stands after them: each escape longer than its byte moves the
/// rest of the block along by the difference, copying it again from `block`. `special` marks the
/// bytes to escape; kSpecialMaskBlock bytes can be read past each of them in `block`, and `out`
/// has room for as many past each escape.
[[gnu::always_inline]] inline char* escape_marked(const char* block, std::uint32_t special,
                                                  char* out) {
  for (; special != 0; special &= special - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(special));
    const auto byte = static_cast<unsigned char>(block[at]);
    // Six bytes, the longest escape, are copied whatever its length, and it counts at its own.
    const std::string_view escape = escape_for(byte);
    std::memcpy(out + at, escape.data(), 6);
    out += escape.size() - 1;
    std::memcpy(out + at + 1, block + at + 1, kernels::kSpecialMaskBlock);
  }
  return out;
}

/// Escapes the kSpecialMaskBlock bytes at `block` to `out`, of which the first `size` count, and
/// returns past them; two blocks can be read from `block`.
[[gnu::always_inline]] inline char* escape_block(const char* block, std::size_t size, char* out) {
  const std::uint32_t special = kernels::string_special_mask(block);
  std::memcpy(out, block, kernels::kSpecialMaskBlock);
  if (special != 0) out = escape_marked(block, special, out);
  return out + size;
}

/// Escapes the last bytes of a text, [p, end), fewer than two blocks but at least one byte, to
/// `out` and returns past them. They go through a copy padded with spaces, which need no escape,
/// so that whole blocks can be read.
[[gnu::always_inline]] inline char* escape_last_blocks(const char* p, const char* end, char* out) {
  constexpr std::size_t kBlock = kernels::kSpecialMaskBlock;
  const auto rest = static_cast<std::size_t>(end - p);
  char last[3 * kBlock];
  std::memset(last, ' ', sizeof last);
  if (rest < kBlock) {
    std::memcpy(last, p, rest);
    return escape_block(last, rest, out);
  }
  // Two copies of a whole block, overlapping as far as needed, rather than one of any length.
  std::memcpy(last, p, kBlock);
  std::memcpy(last + rest - kBlock, end - kBlock, kBlock);
  out = escape_block(last, kBlock, out);
  if (rest == kBlock) return out;
  return escape_block(last + kBlock, rest - kBlock, out);
}

}  // namespace detail

/// Appends the escaped bytes of `text`, without the quotation marks, to `out`: the same bytes as
/// write_escaped_pieces hands over, in one pass a block at a time.
inline void append_escaped(std::string_view text, streams::LineBuffer& out) {
  constexpr std::size_t kBlock = kernels::kSpecialMaskBlock;
  // Six bytes is the longest escape, so the text can grow at most six times over; a block's
  // copy may reach a block past the escaped bytes.
  out.reserve_more(6 * text.size() + kBlock);
  const char* p = text.data();
  const char* end = text.data() + text.size();
  char* tail = out.tail();
  // A block may read the block after it too (escape_marked), so the last bytes, fewer than two
  // blocks, are escaped from a copy.
  while (static_cast<std::size_t>(end - p) >= 2 * kBlock) {
    tail = detail::escape_block(p, kBlock, tail);
    p += kBlock;
  }
  if (p != end) tail = detail::escape_last_blocks(p, end, tail);
  out.commit(static_cast<std::size_t>(tail - out.tail()));
}

/// Hands the escaped bytes of `text`, without the quotation marks, to `put` in pieces: runs of
/// bytes that need no escape and single escapes. Stops and returns false as soon as `put` does.
template <class Put>
bool write_escaped_pieces(std::string_view text, Put& put) {
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (;;) {
    const char* special = kernels::find_string_special(p, end);
    if (special != p && !put(std::string_view(p, static_cast<std::size_t>(special - p)))) {
      return false;
    }
    if (special == end) return true;
    if (!put(escape_for(static_cast<unsigned char>(*special)))) return false;
    p = special + 1;
  }
}

/// The two ways a text made of plain parts and escaped strings is written: `plain(bytes)` and
/// `escaped(text)` each return false once writing has failed.
/// Into a buffer, whole, each string escaped a block at a time.
struct EscapingIntoBuffer {
  streams::LineBuffer& out;

  bool plain(std::string_view bytes) {
    out.append(bytes);
    return true;
  }
  bool escaped(std::string_view text) {
    append_escaped(text, out);
    return true;
  }
};

/// To a `put(std::string_view) -> bool`, piece by piece.
template <class Put>
struct EscapingIntoPieces {
  Put& put;

  bool plain(std::string_view bytes) { return put(bytes); }
  bool escaped(std::string_view text) { return write_escaped_pieces(text, put); }
};

}  // namespace kestrilon::translator
