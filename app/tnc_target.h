#pragma once

#include <optional>

#include <QString>

namespace tavin1 {

// Where the KISS TNC is: a TCP server (a software modem) or a serial line
// (a hardware TNC).
struct TncTarget {
  enum class Kind { Tcp, Serial };
  static constexpr quint16 kDefaultPort = 8001;
  static constexpr qint32 kDefaultSpeed = 9600;

  Kind kind = Kind::Tcp;
  QString host = QStringLiteral("localhost");
  quint16 port = kDefaultPort;
  QString device;
  qint32 speed = kDefaultSpeed;

  // "localhost:8001" or "/dev/ttyUSB0:9600", as --connect takes it.
  QString Text() const;
  friend bool operator==(const TncTarget&, const TncTarget&) = default;
};

// "HOST:PORT" ("[::1]:8001" for an IPv6 address) or "DEVICE:SPEED" with a
// device path starting with '/'. Nothing when the text is neither.
std::optional<TncTarget> ParseTncTarget(const QString& text);

}  // namespace tavin1
