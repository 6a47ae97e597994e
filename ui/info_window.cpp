/*
 * Builds the about window: a fixed-size white window whose labels, version box and picture are
 * placed with TwipsRect in one coordinate system. The whole layout is then grown or shrunk when
 * the screen's logical DPI differs from 96. The picture is painted in code and painted again after
 * scaling, so it fills its resized label. The window centres itself on its first show and deletes
 * itself when closed.
 */
#include "ui/info_window.h"

#include <cmath>

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "ui/object_names.h"
#include "ui/window_layout.h"

namespace tavin1 {
namespace {

// The overall size is in the same units as the TwipsRect calls below. The disclaimer runs across
// from 120 to 8535 and down to 3360 + 1455 = 4815, which leaves an equal margin of 150 on the
// right and at the bottom.
constexpr int kInfoWidth = 8685;
constexpr int kInfoHeight = 4965;

// The style hint alone does not change the family. Asking for defaultFamily() afterwards takes the
// family Qt picks for that hint on this system.
QFont SansSerif(double pointSize) {
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  font.setFamily(font.defaultFamily());
  font.setPointSizeF(pointSize);
  return font;
}

}  // namespace

const QString InfoWindow::kTitle = QStringLiteral("Tavin-1 Telemetry Decoder");
const QString InfoWindow::kVersionLine =
    QStringLiteral("Version ") + QStringLiteral("0.1") + QStringLiteral("    (") + QStringLiteral("23 Feb 2018") +
    QStringLiteral(")");
const QString InfoWindow::kDisclaimer = QStringLiteral(
    "THIS PROGRAM IS OFFERED AS IT STANDS, FREE OF CHARGE AND WITHOUT ANY PROMISE OF ANY KIND, "
    "STATED OR IMPLIED: NOT THAT IT WORKS, NOT THAT IT SUITS A PURPOSE, NOT THAT THE VALUES IT "
    "DECODES ARE COMPLETE OR CORRECT. YOU USE IT AT YOUR OWN RISK. NOBODY WHO TOOK PART "
    "IN WRITING OR PASSING ON THIS PROGRAM ACCEPTS ANY LIABILITY FOR LOSS OR DAMAGE OF ANY SORT, "
    "TO DATA, EQUIPMENT OR OTHERWISE, THAT ARISES FROM ITS USE OR FROM BEING UNABLE TO USE IT, "
    "EVEN WHEN TOLD THAT SUCH DAMAGE MIGHT OCCUR.");

// CustomizeWindowHint with only the title and close hints leaves no minimise or maximise button.
// Together with the fixed size, the user can only move or close the window.
InfoWindow::InfoWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(object_names::kInfoWindow);
  setWindowTitle(QStringLiteral("Info"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(Px(kInfoWidth), Px(kInfoHeight));
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  QLabel* title = AddLabel(this, object_names::kInfoTitle, TwipsRect(120, 120, 3855, 375), kTitle);
  title->setFont(SansSerif(13.5));

  AddLabel(this, object_names::kInfoPurpose, TwipsRect(120, 600, 3855, 255), QStringLiteral("Decodes the telemetry of Tavin-1"));
  AddLabel(this, object_names::kInfoAudience, TwipsRect(120, 855, 3855, 255),
           QStringLiteral("for the radio amateurs who hear it."));

  auto* frame = new QFrame(this);
  frame->setObjectName(object_names::kInfoVersionFrame);
  frame->setGeometry(TwipsRect(120, 1440, 3375, 615));
  frame->setFrameShape(QFrame::Box);
  QLabel* version = AddLabel(frame, object_names::kInfoVersion, TwipsRect(120, 240, 3135, 255), kVersionLine);
  version->setAlignment(Qt::AlignCenter);

  AddLabel(this, object_names::kInfoReports, TwipsRect(120, 2280, 3855, 255), QStringLiteral("Reports and wishes are welcome"));
  AddLabel(this, object_names::kInfoTracker, TwipsRect(120, 2535, 3855, 255), QStringLiteral("through the project's issue tracker."));

  QLabel* image = AddLabel(this, object_names::kInfoPicture, TwipsRect(4080, 120, 4500, 3150));
  image->setPixmap(SatellitePicture(image->size()));

  QLabel* disclaimer = AddLabel(this, object_names::kInfoDisclaimer, TwipsRect(120, 3360, 8415, 1455), kDisclaimer);
  disclaimer->setWordWrap(true);
  disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  disclaimer->setFont(SansSerif(8.25));
  QPalette grey = disclaimer->palette();
  grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
  disclaimer->setPalette(grey);

  // Larger fonts without Qt's own scaling: the layout grows with them, as
  // the main window's does.
  const double scale = logicalDpiY() > 0 ? logicalDpiY() / 96.0 : 1.0;
  // At 96 logical DPI the scale is 1 and nothing moves. At 144 it is 1.5, so the window and every
  // child grow by half, including the label inside the version frame, since findChildren searches
  // recursively. The picture is then drawn anew for its larger label instead of being stretched.
  if (scale != 1.0) {
    setFixedSize(ScaledRect(QRect(QPoint(), size()), scale).size());
    for (QWidget* child : findChildren<QWidget*>()) child->setGeometry(ScaledRect(child->geometry(), scale));
    image->setPixmap(SatellitePicture(image->size()));
  }
}

void InfoWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window is centred on its first show only, so a window the user has moved stays where it
  // is. Without a screen, centring waits for a later show. frameGeometry includes the title bar,
  // so the whole window is centred.
  if (centred_ || screen() == nullptr) return;
  centred_ = true;
  QRect frame = frameGeometry();
  frame.moveCenter(screen()->availableGeometry().center());
  move(frame.topLeft());
}

QPixmap InfoWindow::SatellitePicture(QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(QColor(12, 18, 48));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = size.width();
  const double h = size.height();

  // A few fixed stars, so the picture is the same on every run.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(230, 230, 255));
  // Star positions come from fixed multiples wrapped by fmod into the width and the top 60% of the
  // height. For i = 2 the centre is 207 mod w across and 113 mod 0.6h down. Radii cycle through
  // 0.8, 1.2 and 1.6.
  for (int i = 0; i < 40; ++i) {
    const double x = std::fmod(i * 97.0 + 13, w);
    const double y = std::fmod(i * 53.0 + 7, h * 0.6);
    painter.drawEllipse(QPointF(x, y), 0.8 + (i % 3) * 0.4, 0.8 + (i % 3) * 0.4);
  }

  // The earth's rim.
  QRadialGradient earth(QPointF(w * 0.5, h * 2.2), h * 1.6);
  // The earth is a circle centred 2.2h down with radius 1.6h, so its top lies at 0.6h and only the
  // rim shows in the lower 40%. The last 7% of the gradient lightens toward the edge.
  earth.setColorAt(0.0, QColor(40, 110, 200));
  earth.setColorAt(0.93, QColor(30, 80, 160));
  earth.setColorAt(1.0, QColor(150, 200, 255));
  painter.setBrush(earth);
  painter.drawEllipse(QPointF(w * 0.5, h * 2.2), h * 1.6, h * 1.6);

  // The satellite: a cube with two solar wings and a whip antenna.
  painter.translate(w * 0.5, h * 0.38);
  painter.rotate(-12);
  const double cube = h * 0.16;
  const QColor panel(30, 50, 120);
  for (int side : {-1, 1}) {
    // All sizes follow the cube side of 0.16h, after the painter was moved to (0.5w, 0.38h) and
    // tilted counter-clockwise. Each wing is two sides wide and 0.7 high and starts 0.1 side clear
    // of the cube; the strut drawn next bridges that gap.
    const QRectF wing(side < 0 ? -cube / 2 - cube * 2.1 : cube / 2 + cube * 0.1, -cube * 0.35, cube * 2.0,
                      cube * 0.7);
    painter.setPen(QPen(QColor(200, 200, 210), 1));
    painter.drawLine(QPointF(side * cube / 2, 0), QPointF(side * (cube / 2 + cube * 0.1), 0));
    painter.setBrush(panel);
    painter.drawRect(wing);
    painter.setPen(QPen(QColor(90, 120, 200), 0.8));
    for (int cell = 1; cell < 5; ++cell) {
      const double x = wing.left() + wing.width() * cell / 5;
      painter.drawLine(QPointF(x, wing.top()), QPointF(x, wing.bottom()));
    }
    painter.drawLine(QPointF(wing.left(), 0), QPointF(wing.right(), 0));
  }
  QLinearGradient metal(QPointF(-cube / 2, -cube / 2), QPointF(cube / 2, cube / 2));
  metal.setColorAt(0, QColor(235, 235, 240));
  metal.setColorAt(1, QColor(140, 140, 155));
  painter.setPen(QPen(QColor(90, 90, 100), 1));
  painter.setBrush(metal);
  painter.drawRect(QRectF(-cube / 2, -cube / 2, cube, cube));
  painter.setPen(QPen(QColor(220, 220, 220), 1.2));
  painter.drawLine(QPointF(0, -cube / 2), QPointF(cube * 0.5, -cube * 1.6));
  // The transform is reset so the caption is level and placed in pixmap coordinates, in a 20-pixel
  // strip ending 8 pixels above the bottom.
  painter.resetTransform();

  painter.setPen(QColor(220, 225, 255));
  QFont font = painter.font();
  font.setPointSizeF(9);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRectF(0, h - 28, w, 20), Qt::AlignCenter, QStringLiteral("Tavin-1"));
  return pixmap;
}

}  // namespace tavin1
