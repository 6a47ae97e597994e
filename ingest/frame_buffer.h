#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavin1 {

// The bytes of the KISS frame being processed, 1-based: position 1 is the KISS
// command byte. Never cleared, so positions beyond the current frame keep
// bytes of earlier frames (short timestamp records rely on that).
struct FrameBuffer {
  static constexpr int kSize = 512;

  std::array<std::uint8_t, kSize + 1> bytes{};  // index 0 unused

  static constexpr bool Holds(int position) { return position >= 1 && position <= kSize; }
  std::uint8_t operator[](int position) const { return bytes[static_cast<std::size_t>(position)]; }
};

}  // namespace tavin1
