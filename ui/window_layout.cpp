/*
 * Places the form's controls in twips. Each channel number is mapped to the frame, row and column
 * it stands in, using one grid per frame, plus a few channels set apart or given other widths.
 * There are also helpers to scale a rectangle, make the form font, add a frame, shrink the
 * counter's text and pass a font to a frame's children.
 */
#include "ui/window_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>


namespace tavin1 {
namespace {

// Marks a grid cell without a channel; it matches no channel number from 0 up.
constexpr int kEmpty = -1;

// The x of the option button, value box and unit label for each of a frame's three columns.
struct GroupGrid {
  ChannelContainer container;
  std::array<int, 3> optionX;
  std::array<int, 3> boxX;
  std::array<int, 3> unitX;
};

struct GridRow {
  int top;
  std::array<int, 3> channels;
};

// ADCS's middle column stands 120 twips further right than in the other two frames.
constexpr GroupGrid kObc{ChannelContainer::Obc, {120, 3480, 6840}, {2040, 5400, 8760}, {2880, 6240, 9600}};
constexpr GroupGrid kEpsUhf{ChannelContainer::EpsUhf, {120, 3480, 6840}, {2040, 5400, 8760}, {2880, 6240, 9600}};
constexpr GroupGrid kAdcs{ChannelContainer::Adcs, {120, 3600, 6840}, {2040, 5520, 8760}, {2880, 6360, 9600}};

constexpr std::array<GridRow, 7> kObcRows{{
    {360, {0, 1, 2}}, {600, {3, 4, 5}}, {840, {6, 7, 8}}, {1200, {9, 10, 11}},
    {1440, {12, 13, 14}}, {1800, {15, 16, 17}}, {2040, {18, 19, 20}},
}};
// Channels are not in numeric order: 33 closes the 1080 row, 34 opens the 2040 row, and the 1320
// row holds 32 alone.
constexpr std::array<GridRow, 8> kEpsUhfRows{{
    {360, {21, 22, 23}}, {600, {24, 25, 26}}, {840, {27, 28, 29}}, {1080, {30, 31, 33}},
    {1320, {32, kEmpty, kEmpty}}, {1560, {35, 36, 37}}, {1800, {39, 40, 41}}, {2040, {34, 43, 44}},
}};
constexpr std::array<GridRow, 8> kAdcsRows{{
    {360, {45, 47, 46}}, {600, {48, 49, 57}}, {840, {52, 53, 61}}, {1080, {55, 54, 56}},
    {1320, {58, 59, 60}}, {1560, {62, 63, 64}}, {1800, {65, 66, 67}}, {2040, {51, 50, kEmpty}},
}};

template <std::size_t N>
bool FindIn(const GroupGrid& grid, const std::array<GridRow, N>& rows, int channel, ChannelPlace& place) {
  for (const GridRow& row : rows) {
    for (std::size_t column = 0; column < 3; ++column) {
      if (row.channels[column] != channel) continue;
      place = {grid.container, row.top, grid.optionX[column], grid.boxX[column], 735,
               grid.container, grid.unitX[column], row.top, 375};
      return true;
    }
  }
  return false;
}

}  // namespace

QRect ScaledRect(const QRect& base, double scale) {
  // Edges are rounded, not widths. For x 10, width 10 and scale 1.25, left is 13 and right 25, so
  // the width is 12, not lround(12.5) = 13.
  const auto edge = [scale](int at) { return static_cast<int>(std::lround(at * scale)); };
  const int left = edge(base.x());
  const int top = edge(base.y());
  return QRect(left, top, edge(base.x() + base.width()) - left, edge(base.y() + base.height()) - top);
}

ChannelPlace PlaceOf(int channel) {
  // A channel found in no grid keeps this place at the window's origin.
  ChannelPlace place{ChannelContainer::Window, 0, 0, 0, 735, ChannelContainer::Window, 0, 0, 375};
  // Channels 38 and 42 ("nc") are filled and exported like the others but
  // stand to the right of the window, where nobody sees them.
  if (channel == 38 || channel == 42) {
    const int top = channel == 38 ? 360 : 600;
    return {ChannelContainer::Window, top, 16440, 18360, 735, ChannelContainer::Window, 19200, top, 375};
  }
  // The search stops at the first frame that holds the channel.
  if (!FindIn(kObc, kObcRows, channel, place) && !FindIn(kEpsUhf, kEpsUhfRows, channel, place)) {
    FindIn(kAdcs, kAdcsRows, channel, place);
  }
  // These two get a wider unit label than the grid's 375.
  if (channel == 30 || channel == 31) place.unitWidth = 495;
  if (channel == 50) {
    // The date needs the room of the row's third column; its unit label,
    // never written, is parked off-screen.
    place.boxWidth = 3015;
    place.unitContainer = ChannelContainer::Window;
    place.unitX = 19800;
    place.unitTop = 360;
  }
  return place;
}

QFont FormFont(double pointSize, bool bold) {
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  // The family is resolved from the SansSerif hint.
  font.setFamily(font.defaultFamily());
  font.setPointSizeF(pointSize);
  // Set explicitly so that a bold frame caption does not pass its weight on
  // to the controls inside the frame.
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  return font;
}

QGroupBox* AddFrame(QWidget* parent, const QString& name, const QString& caption, const QRect& geometry,
                    const QFont& captionFont) {
  auto* frame = new QGroupBox(caption, parent);
  frame->setObjectName(name);
  frame->setGeometry(geometry);
  frame->setFont(captionFont);
  return frame;
}

void FitCounterText(QLineEdit* box) {
  // Each call starts from the parent's font, not from a size a former call shrank to.
  QFont font = box->parentWidget()->font();
  const int room = box->contentsRect().width() - 4;  // a line edit's own margins
  // Half a point at a time, never below 6, even if the text still does not fit there. For example
  // 8.25 goes to 7.75 and then 7.25.
  while (font.pointSizeF() > 6 && QFontMetricsF(font).horizontalAdvance(box->text()) > room) {
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - 0.5));
  }
  box->setFont(font);
}

void UseFontInside(QWidget* frame, const QFont& font) {
  for (QWidget* child : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->setFont(font);
}

}  // namespace tavin1
