#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDialog>
#include <QString>

#include "app/share_settings.h"
#include "share/share_queue.h"

QT_BEGIN_NAMESPACE
class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTreeWidget;
QT_END_NAMESPACE

namespace tavin1 {

// Keeps the settings; gives the error, empty when they were kept.
using KeepShareSettings = std::function<QString(const ShareSettings&)>;

// Live > "Sharing…": on/off, the station, the servers with their tokens,
// and the frames the servers refused. OK keeps the settings only when they
// are valid (while sharing is off, only the tokens must be); otherwise the
// dialog stays open and says what is wrong.
class ShareDialog final : public QDialog {
  Q_OBJECT

 public:
  ShareDialog(const ShareSettings& settings, KeepShareSettings keep, QWidget* parent = nullptr);

  // The settings as the fields stand.
  ShareSettings Settings() const;
  void ShowRefused(const std::vector<ShareQueue::RefusedFrame>& refused);
  // What is wrong, as shown; empty when nothing is.
  QString Problem() const;

  void accept() override;

 private:
  void AddServer(const QString& url, const QString& token);

  KeepShareSettings keep_;
  QCheckBox* on_ = nullptr;
  QLineEdit* callSign_ = nullptr;
  QLineEdit* location_ = nullptr;
  QLineEdit* noradId_ = nullptr;
  QTableWidget* servers_ = nullptr;
  QLabel* problem_ = nullptr;
  QTreeWidget* refused_ = nullptr;
};

}  // namespace tavin1
