/*
 * Turns a TNC target into the text --connect takes, and parses that text back. Text brackets a
 * host that contains a colon, so the parser, which splits at the last colon, reads the host back
 * whole.
 */
#include "app/tnc_target.h"

namespace tavin1 {

QString TncTarget::Text() const {
  if (kind == Kind::Serial) return device + u':' + QString::number(speed);
  const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
  return shownHost + u':' + QString::number(port);
}

std::optional<TncTarget> ParseTncTarget(const QString& text) {
  // Splitting at the last colon keeps an IPv6 host whole: "[::1]:8001" gives "[::1]" and 8001.
  // Text without a colon, with a leading colon or with nothing after the colon is refused.
  const qsizetype colon = text.lastIndexOf(u':');
  if (colon <= 0 || colon == text.size() - 1) return std::nullopt;
  QString where = text.left(colon);
  bool ok = false;
  const uint number = text.mid(colon + 1).toUInt(&ok);
  // Zero and anything that is not an unsigned number are refused as a port or a speed.
  if (!ok || number == 0) return std::nullopt;

  TncTarget target;
  if (where.startsWith(u'/')) {
    target.kind = TncTarget::Kind::Serial;
    target.device = where;
    if (number > 10'000'000) return std::nullopt;
    target.speed = static_cast<qint32>(number);
    return target;
  }
  if (where.startsWith(u'[') && where.endsWith(u']')) where = where.mid(1, where.size() - 2);
  if (where.isEmpty() || number > 65535) return std::nullopt;
  target.kind = TncTarget::Kind::Tcp;
  target.host = where;
  target.port = static_cast<quint16>(number);
  return target;
}

}  // namespace tavin1
