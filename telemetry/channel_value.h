#pragma once

#include <cstdint>

namespace tavin1 {

enum class ChannelKind : std::uint8_t { Empty, UnsignedByte, Int16, Int32, Double };

// One channel of a record. The 32-bit kind holds -2^31 to 2^32 - 1: the
// unsigned 32-bit fields keep their full value instead of failing the frame.
class ChannelValue {
 public:
  constexpr ChannelValue() = default;

  static constexpr ChannelValue UnsignedByte(std::uint8_t v) { return ChannelValue(ChannelKind::UnsignedByte, v); }
  static constexpr ChannelValue Int16(std::int16_t v) { return ChannelValue(ChannelKind::Int16, v); }
  static constexpr ChannelValue Int32(std::int64_t v) { return ChannelValue(ChannelKind::Int32, v); }
  static constexpr ChannelValue Double(double v) {
    ChannelValue value;
    value.kind_ = ChannelKind::Double;
    value.real_ = v;
    return value;
  }

  constexpr ChannelKind Kind() const { return kind_; }
  constexpr bool IsEmpty() const { return kind_ == ChannelKind::Empty; }
  constexpr bool IsInteger() const {
    return kind_ == ChannelKind::UnsignedByte || kind_ == ChannelKind::Int16 || kind_ == ChannelKind::Int32;
  }
  // Valid for the integer kinds.
  constexpr std::int64_t Integer() const { return integer_; }
  // Valid for Double.
  constexpr double Real() const { return real_; }
  // Any non-empty kind as a double (exact for every integer kind); 0 when empty.
  constexpr double Number() const {
    return kind_ == ChannelKind::Double ? real_ : static_cast<double>(integer_);
  }

  friend constexpr bool operator==(const ChannelValue& a, const ChannelValue& b) {
    if (a.kind_ != b.kind_) return false;
    if (a.kind_ == ChannelKind::Empty) return true;
    return a.kind_ == ChannelKind::Double ? a.real_ == b.real_ : a.integer_ == b.integer_;
  }

 private:
  constexpr ChannelValue(ChannelKind kind, std::int64_t v) : kind_(kind), integer_(v) {}

  ChannelKind kind_ = ChannelKind::Empty;
  union {
    std::int64_t integer_ = 0;
    double real_;
  };
};

}  // namespace tavin1
