#pragma once

namespace tavin1 {

// The frame scroll bar's logic. Its maximum follows the number of stored
// frames and so drops to 0 when nothing is stored, below the minimum of 1;
// QScrollBar cannot hold that, so the logical range lives here and the
// widget shows the nearest range it can.
class ScrollRange {
 public:
  static constexpr int kMinimum = 1;

  int Minimum() const { return kMinimum; }
  int Maximum() const { return maximum_; }
  int Position() const { return position_; }

  // A maximum below the position pulls the position down to it, but never
  // below the minimum. True when the position moved.
  bool SetMaximum(int maximum);
  // A move by the user, kept inside the range. True when the position moved.
  bool MoveTo(int position);

 private:
  int Clamp(int position) const;

  int maximum_ = kMinimum;
  int position_ = kMinimum;
};

}  // namespace tavin1
