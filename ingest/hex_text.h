#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace tavin1 {

namespace hex_text_detail {
// "00 " to "FF ", one four-byte entry per byte value, copied whole: hex
// text is built for every stored frame, so each byte costs one store.
inline constexpr auto kHexTriples = [] {
  constexpr char digits[] = "0123456789ABCDEF";
  std::array<char, 256 * 4> table{};
  for (int v = 0; v < 256; ++v) {
    table[static_cast<std::size_t>(4 * v)] = digits[v >> 4];
    table[static_cast<std::size_t>(4 * v + 1)] = digits[v & 0x0F];
    table[static_cast<std::size_t>(4 * v + 2)] = ' ';
  }
  return table;
}();
}  // namespace hex_text_detail

// Appends each byte as two upper-case hex digits and a blank ("C0 0A ").
inline void AppendHexText(std::string& out, std::span<const std::uint8_t> bytes) {
  using hex_text_detail::kHexTriples;
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  const std::size_t at = out.size();
  // One spare byte lets every entry go in as a single four-byte store.
  out.resize(at + 3 * size + 1);
  char* dst = out.data() + at;
  std::size_t k = 0;
  for (; k + 4 <= size; k += 4, dst += 12) {
    std::memcpy(dst, &kHexTriples[4 * std::size_t{data[k]}], 4);
    std::memcpy(dst + 3, &kHexTriples[4 * std::size_t{data[k + 1]}], 4);
    std::memcpy(dst + 6, &kHexTriples[4 * std::size_t{data[k + 2]}], 4);
    std::memcpy(dst + 9, &kHexTriples[4 * std::size_t{data[k + 3]}], 4);
  }
  for (; k < size; ++k, dst += 3) std::memcpy(dst, &kHexTriples[4 * std::size_t{data[k]}], 4);
  out.pop_back();
}

}  // namespace tavin1
