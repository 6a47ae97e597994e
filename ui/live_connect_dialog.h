#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QString>

#include "ui/tnc_target.h"

QT_BEGIN_NAMESPACE
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
QT_END_NAMESPACE

namespace tavin1 {

struct LiveConnectChoice {
  TncTarget target;
  QString recordFolder;
};

// What "Connect to TNC…" proposes: the choice made last time (remembered
// between runs), else localhost:8001. The folder is the one of the log
// opened last (in this window, else in an earlier run), else the one chosen
// for recording last time, else the Documents folder.
LiveConnectChoice ProposedConnectChoice(const QString& lastLogPath);
void RememberConnectChoice(const LiveConnectChoice& choice);

// Asks where the TNC is; nothing when cancelled. The window calls it through
// this function object, so tests can answer instead.
using ChooseTnc = std::function<std::optional<LiveConnectChoice>(const LiveConnectChoice& proposed)>;
ChooseTnc SystemConnectDialog(QWidget* parent);

class LiveConnectDialog final : public QDialog {
  Q_OBJECT

 public:
  LiveConnectDialog(const LiveConnectChoice& proposed, QWidget* parent = nullptr);

  // The choice as the fields stand; nothing when a field is unusable.
  std::optional<LiveConnectChoice> Choice() const;

 private:
  void ChooseFolder();
  void UpdateFields();

  QRadioButton* tcp_ = nullptr;
  QRadioButton* serial_ = nullptr;
  QLineEdit* host_ = nullptr;
  QSpinBox* port_ = nullptr;
  QComboBox* device_ = nullptr;
  QComboBox* speed_ = nullptr;
  QLineEdit* folder_ = nullptr;
};

}  // namespace tavin1
