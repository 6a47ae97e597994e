#pragma once

#include <cstdint>

namespace tavin1::kiss {

// The KISS framing bytes: a frame ends at FEND; inside a frame FESC TFEND
// stands for FEND and FESC TFESC for FESC.
inline constexpr std::uint8_t kFend = 0xC0;
inline constexpr std::uint8_t kFesc = 0xDB;
inline constexpr std::uint8_t kTfend = 0xDC;
inline constexpr std::uint8_t kTfesc = 0xDD;

}  // namespace tavin1::kiss
