#pragma once

#include <QRect>

namespace tavin1 {

// The main window's geometry is kept in twips, as the layout was drawn;
// 15 twips make a pixel at 96 dots per inch.
constexpr int Px(int twips) { return twips / 15; }
constexpr QRect TwipsRect(int x, int y, int width, int height) {
  return QRect(Px(x), Px(y), Px(width), Px(height));
}

// The layout's geometry for a font resolution other than 96 dots per inch:
// every edge of `base` times `scale`, rounded, so that controls which touch
// or overlap at 96 still do so by the same share.
QRect ScaledRect(const QRect& base, double scale);

inline constexpr int kFormWidth = 10320;
inline constexpr int kFormHeight = 12465;

// Where a channel's option button, value box and unit label stand.
enum class ChannelContainer { Obc, EpsUhf, Adcs, Window };

struct ChannelPlace {
  ChannelContainer container;  // of the option button and the value box
  int top;
  int optionX;
  int boxX;
  int boxWidth;
  ChannelContainer unitContainer;
  int unitX;
  int unitTop;
  int unitWidth;
};

inline constexpr int kOptionWidth = 1815;
inline constexpr int kOptionHeight = 255;
inline constexpr int kBoxHeight = 285;
inline constexpr int kUnitHeight = 255;

ChannelPlace PlaceOf(int channel);

}  // namespace tavin1
