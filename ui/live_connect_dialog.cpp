/*
 * Fills the connect dialog from a proposed choice and reads a new choice back from its fields. The
 * radio buttons decide which fields are enabled and which of them Choice checks. Connect closes
 * the dialog only when Choice yields a value, so unusable input leaves it open.
 * SystemConnectDialog wraps a modal run of the dialog as a ChooseTnc that gives nothing on cancel.
 */
#include "ui/live_connect_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "ui/object_names.h"

namespace tavin1 {

ChooseTnc SystemConnectDialog(QWidget* parent) {
  return [parent](const LiveConnectChoice& proposed) -> std::optional<LiveConnectChoice> {
    LiveConnectDialog dialog(proposed, parent);
    // exec blocks in a local event loop until the dialog is accepted or rejected. The fields are
    // read afterwards, while the dialog object still exists.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Choice();
  };
}

LiveConnectDialog::LiveConnectDialog(const LiveConnectChoice& proposed, QWidget* parent) : QDialog(parent) {
  setObjectName(object_names::kConnectDialog);
  setWindowTitle(QStringLiteral("Connect to TNC"));

  tcp_ = new QRadioButton(QStringLiteral("TCP (software modem)"), this);
  tcp_->setObjectName(object_names::kTcpOption);
  serial_ = new QRadioButton(QStringLiteral("Serial line (hardware TNC)"), this);
  serial_->setObjectName(object_names::kSerialOption);

  host_ = new QLineEdit(proposed.target.host, this);
  host_->setObjectName(object_names::kHostBox);
  port_ = new QSpinBox(this);
  port_->setObjectName(object_names::kPortBox);
  // The spin box cannot hold 0 or more than 65535, so any port taken from it fits quint16.
  port_->setRange(1, 65535);
  port_->setValue(proposed.target.port);

  device_ = new QComboBox(this);
  device_->setObjectName(object_names::kDeviceBox);
  device_->setEditable(true);
  // The list offers the serial ports present now, but the box is editable so a device that is not
  // listed can be typed.
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) device_->addItem(info.systemLocation());
  device_->setCurrentText(proposed.target.device);
  speed_ = new QComboBox(this);
  speed_->setObjectName(object_names::kSpeedBox);
  speed_->setEditable(true);
  // A proposed speed outside this list still shows, because setCurrentText on an editable box puts
  // the text into its edit field.
  for (int speed : {1200, 4800, 9600, 19200, 38400, 57600, 115200}) speed_->addItem(QString::number(speed));
  speed_->setCurrentText(QString::number(proposed.target.speed));

  folder_ = new QLineEdit(proposed.recordFolder, this);
  folder_->setObjectName(object_names::kRecordFolderBox);
  auto* browse = new QPushButton(QStringLiteral("…"), this);
  browse->setObjectName(object_names::kRecordFolderButton);
  connect(browse, &QPushButton::clicked, this, &LiveConnectDialog::ChooseFolder);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folder_);
  folderRow->addWidget(browse);

  auto* form = new QFormLayout;
  form->addRow(tcp_);
  form->addRow(QStringLiteral("Host:"), host_);
  form->addRow(QStringLiteral("Port:"), port_);
  form->addRow(serial_);
  form->addRow(QStringLiteral("Device:"), device_);
  form->addRow(QStringLiteral("Speed (baud):"), speed_);
  form->addRow(QStringLiteral("Record logs in:"), folderRow);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Connect"));
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // Accepting goes through Choice, so Connect with an empty folder or host, or a bad serial
    // speed, does nothing.
    if (Choice()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  (proposed.target.kind == TncTarget::Kind::Serial ? serial_ : tcp_)->setChecked(true);
  // Only tcp_ is watched: the two buttons share a parent and are exclusive, so checking either one
  // toggles tcp_. The call below sets the enabled fields for the proposed kind.
  connect(tcp_, &QRadioButton::toggled, this, &LiveConnectDialog::UpdateFields);
  UpdateFields();
}

void LiveConnectDialog::UpdateFields() {
  const bool tcp = tcp_->isChecked();
  host_->setEnabled(tcp);
  port_->setEnabled(tcp);
  device_->setEnabled(!tcp);
  speed_->setEnabled(!tcp);
}

void LiveConnectDialog::ChooseFolder() {
  const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Record logs in"), folder_->text());
  if (!folder.isEmpty()) folder_->setText(folder);
}

std::optional<LiveConnectChoice> LiveConnectDialog::Choice() const {
  // Both kinds are kept, so the one not used now is proposed as it was.
  LiveConnectChoice choice;
  choice.recordFolder = folder_->text().trimmed();
  TncTarget& target = choice.target;
  target.kind = tcp_->isChecked() ? TncTarget::Kind::Tcp : TncTarget::Kind::Serial;
  target.host = host_->text().trimmed();
  target.port = static_cast<quint16>(port_->value());
  target.device = device_->currentText().trimmed();
  bool speedOk = false;
  const int speed = speed_->currentText().trimmed().toInt(&speedOk);
  // An unreadable or non-positive speed leaves the target's default speed. This matters only for
  // TCP, since Serial returns nothing below. For example, Serial with the speed "fast" gives
  // nothing, while TCP with the same text still gives a choice.
  if (speedOk && speed > 0) target.speed = speed;
  if (choice.recordFolder.isEmpty()) return std::nullopt;
  if (target.kind == TncTarget::Kind::Tcp && target.host.isEmpty()) return std::nullopt;
  if (target.kind == TncTarget::Kind::Serial && (target.device.isEmpty() || !speedOk || speed <= 0)) {
    return std::nullopt;
  }
  return choice;
}

}  // namespace tavin1
