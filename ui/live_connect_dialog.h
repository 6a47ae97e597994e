#pragma once

#include <optional>

#include <QDialog>
#include <QString>

#include "app/connect_choice.h"

QT_BEGIN_NAMESPACE
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
QT_END_NAMESPACE

namespace tavin1 {

// The "Connect to TNC" dialog as a ChooseTnc.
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
