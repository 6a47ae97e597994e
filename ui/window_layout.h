#pragma once

#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRect>
#include <QString>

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

// The controls of the form as the layout places them.

// The layout was drawn for an 8.25 point sans-serif font; named fonts keep
// their size and weight in the default sans-serif family.
QFont FormFont(double pointSize = 8.25, bool bold = false);
QGroupBox* AddFrame(QWidget* parent, const QString& name, const QString& caption, const QRect& geometry,
                    const QFont& captionFont);
template <typename Label = QLabel>
Label* AddLabel(QWidget* parent, const QString& name, const QRect& geometry, const QString& text = {}) {
  auto* label = new Label(parent);
  label->setText(text);
  label->setObjectName(name);
  label->setGeometry(geometry);
  return label;
}
// A read-only box without a frame or focus, on the window's colour.
template <typename Box = QLineEdit>
Box* AddStatusBox(QWidget* parent, const QString& name, const QRect& geometry, const QColor& textColour) {
  auto* box = new Box(parent);
  box->setObjectName(name);
  box->setGeometry(geometry);
  box->setReadOnly(true);
  box->setFrame(false);
  box->setFocusPolicy(Qt::NoFocus);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  palette.setColor(QPalette::Text, textColour);
  box->setPalette(palette);
  return box;
}
// "#1000 / 1000" does not fit the counter's box at the window's font; a line
// edit would cut off its start, so the counter gives up points instead.
void FitCounterText(QLineEdit* box);
void UseFontInside(QWidget* frame, const QFont& font);

}  // namespace tavin1
