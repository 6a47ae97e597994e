/*
 * Keeps the position between 1 and the maximum, or at 1 when the maximum is below 1.
 */
#include "app/scroll_range.h"

#include <algorithm>

namespace tavin1 {

int ScrollRange::Clamp(int position) const {
  // Example: maximum 0 gives the upper bound max(1, 0) = 1, so any position becomes 1.
  return std::clamp(position, kMinimum, std::max(kMinimum, maximum_));
}

bool ScrollRange::SetMaximum(int maximum) {
  maximum_ = maximum;
  return MoveTo(position_);
}

bool ScrollRange::MoveTo(int position) {
  const int clamped = Clamp(position);
  if (clamped == position_) return false;
  position_ = clamped;
  return true;
}

}  // namespace tavin1
