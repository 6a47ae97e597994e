/*
 * Builds the sharing settings dialog: an on switch, three text fields, an editable server table
 * whose token column is masked by TokenDelegate, a red problem label and a list of refused frames.
 * Settings reads the widgets back, trims the text and drops empty server rows. accept checks that
 * result, asks the keep_ callback next, and closes the dialog only when neither returns problem
 * text. ShowRefused replaces the refused list with the queue's records. Each widget gets a name
 * from object_names so it can be found by that name.
 */
#include "ui/share_dialog.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "export/export_result.h"
#include "share/share_server.h"
#include "ui/object_names.h"

namespace tavin1 {

namespace {

// The constructor, AddServer and Settings all address the table's cells by these two indices.
constexpr int kUrlColumn = 0;
constexpr int kTokenColumn = 1;

// A token is typed and shown as dots, as a password is.
class TokenDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QString displayText(const QVariant& value, const QLocale&) const override {
    // One bullet per character shows a token's length but not its text; an empty token shows
    // nothing.
    return QString(value.toString().size(), QChar(0x2022));
  }
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only a line edit gets password echo; qobject_cast leaves any other editor as it is.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setEchoMode(QLineEdit::Password);
    return editor;
  }
};

QLineEdit* AddField(QFormLayout* form, const QString& caption, const QString& name, const QString& text,
                    const QString& example) {
  auto* field = new QLineEdit(text);
  field->setObjectName(name);
  field->setPlaceholderText(example);
  form->addRow(caption, field);
  return field;
}

QPushButton* AddButton(QHBoxLayout* row, const QString& caption, const QString& name) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  // With auto default off, pressing Enter in the dialog does not press this button.
  button->setAutoDefault(false);
  row->addWidget(button);
  return button;
}

}  // namespace

// keep may be empty; accept tests it before calling it.
ShareDialog::ShareDialog(const ShareSettings& settings, KeepShareSettings keep, QWidget* parent)
    : QDialog(parent), keep_(std::move(keep)) {
  setObjectName(object_names::kShareDialog);
  setWindowTitle(QStringLiteral("Sharing"));

  on_ = new QCheckBox(QStringLiteral("Share every telemetry frame received with the servers below"));
  on_->setObjectName(object_names::kShareOnBox);
  on_->setChecked(settings.on);

  auto* form = new QFormLayout;
  callSign_ = AddField(form, QStringLiteral("Station call sign:"), object_names::kShareCallSignBox, settings.callSign,
                       QStringLiteral("DL1ABC-2"));
  location_ = AddField(form, QStringLiteral("Latitude, longitude:"), object_names::kShareLocationBox,
                       settings.location, QStringLiteral("50.12,8.25 (degrees, north and east positive)"));
  noradId_ = AddField(form, QStringLiteral("Catalogue number (NORAD):"), object_names::kShareNoradBox,
                      settings.noradId, QStringLiteral("99999"));

  servers_ = new QTableWidget(0, 2);
  servers_->setObjectName(object_names::kShareServerGrid);
  servers_->setHorizontalHeaderLabels({QStringLiteral("Server (SiDS address)"), QStringLiteral("Token")});
  servers_->horizontalHeader()->setSectionResizeMode(kUrlColumn, QHeaderView::Stretch);
  servers_->verticalHeader()->hide();
  servers_->setSelectionBehavior(QAbstractItemView::SelectRows);
  servers_->setItemDelegateForColumn(kTokenColumn, new TokenDelegate(servers_));
  for (const ShareServerSetting& server : settings.servers) AddServer(server.url, server.token);

  auto* buttons = new QHBoxLayout;
  connect(AddButton(buttons, QStringLiteral("Add SatNOGS DB"), object_names::kShareAddSatnogsButton),
          &QPushButton::clicked, this, [this] { AddServer(QString::fromLatin1(kSatnogsDbUrl.data(), kSatnogsDbUrl.size()), {}); });
  connect(AddButton(buttons, QStringLiteral("Add server"), object_names::kShareAddServerButton), &QPushButton::clicked,
          this, [this] {
            AddServer({}, {});
            // The new empty row is the last one, and its address cell is opened for editing at
            // once.
            servers_->editItem(servers_->item(servers_->rowCount() - 1, kUrlColumn));
          });
  connect(AddButton(buttons, QStringLiteral("Remove"), object_names::kShareRemoveServerButton), &QPushButton::clicked,
          this, [this] {
            // currentRow is -1 when no row is current, and then nothing is removed.
            if (servers_->currentRow() >= 0) servers_->removeRow(servers_->currentRow());
          });
  buttons->addStretch();

  problem_ = new QLabel;
  problem_->setObjectName(object_names::kShareProblem);
  problem_->setWordWrap(true);
  QPalette red = problem_->palette();
  red.setColor(QPalette::WindowText, QColor(192, 0, 0));
  // The problem text is drawn in dark red through the label's WindowText color.
  problem_->setPalette(red);

  refused_ = new QTreeWidget;
  refused_->setObjectName(object_names::kShareRefusedList);
  refused_->setHeaderLabels({QStringLiteral("Refused at"), QStringLiteral("Server"), QStringLiteral("Answer")});
  refused_->setRootIsDecorated(false);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(box, &QDialogButtonBox::accepted, this, &ShareDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &ShareDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(on_);
  layout->addLayout(form);
  layout->addWidget(new QLabel(QStringLiteral("Servers; a token is sent only over https (SatNOGS DB wants one):")));
  layout->addWidget(servers_);
  layout->addLayout(buttons);
  layout->addWidget(problem_);
  layout->addWidget(new QLabel(QStringLiteral("Frames the servers refused (not sent again):")));
  layout->addWidget(refused_);
  layout->addWidget(box);
  resize(640, 560);
}

void ShareDialog::AddServer(const QString& url, const QString& token) {
  const int row = servers_->rowCount();
  servers_->insertRow(row);
  servers_->setItem(row, kUrlColumn, new QTableWidgetItem(url));
  servers_->setItem(row, kTokenColumn, new QTableWidgetItem(token));
  // The added row becomes current, so Remove acts on it.
  servers_->setCurrentCell(row, kUrlColumn);
}

ShareSettings ShareDialog::Settings() const {
  ShareSettings settings;
  settings.on = on_->isChecked();
  settings.callSign = callSign_->text().trimmed();
  settings.location = location_->text().trimmed();
  settings.noradId = noradId_->text().trimmed();
  for (int row = 0; row < servers_->rowCount(); ++row) {
    const QTableWidgetItem* url = servers_->item(row, kUrlColumn);
    const QTableWidgetItem* token = servers_->item(row, kTokenColumn);
    // A cell without an item counts as empty text.
    ShareServerSetting server{url != nullptr ? url->text().trimmed() : QString(),
                              token != nullptr ? token->text().trimmed() : QString()};
    // A row left empty is no server.
    if (!server.url.isEmpty() || !server.token.isEmpty()) settings.servers.push_back(server);
  }
  return settings;
}

// The text shown by the last accept; it stays empty until accept has found a problem.
QString ShareDialog::Problem() const { return problem_->text(); }

void ShareDialog::accept() {
  const ShareSettings settings = Settings();
  // When sharing is off, only the tokens are checked, so settings can be stored without a complete
  // station setup.
  QString problem = settings.on ? ShareSettingsProblem(settings) : TokenSettingsProblem(settings);
  // keep_ is asked only after the settings pass the check, and its text blocks closing just as a
  // check's problem does.
  if (problem.isEmpty() && keep_) problem = keep_(settings);
  // The label is set even when the text is empty, which clears an earlier message.
  problem_->setText(problem);
  if (problem.isEmpty()) QDialog::accept();
}

void ShareDialog::ShowRefused(const std::vector<ShareQueue::RefusedFrame>& refused) {
  refused_->clear();
  const QLocale locale = QLocale::system();
  for (const ShareQueue::RefusedFrame& frame : refused) {
    // frame.at is taken as milliseconds since the epoch and shown in UTC, in the system locale's
    // short format.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(frame.at, Qt::UTC);
    // The answer was cut and made printable when it was kept; the address
    // is the user's, written out the same way.
    auto* item = new QTreeWidgetItem(
        {locale.toString(at, QLocale::ShortFormat) + QStringLiteral(" UTC"),
         QString::fromStdString(PrintableName(frame.server)), QString::fromStdString(frame.answer)});
    // The full answer also goes into the tool tip, for when the column is too narrow to show it.
    item->setToolTip(2, item->text(2));
    refused_->addTopLevelItem(item);
  }
  // Only the time column is fitted to its contents.
  refused_->resizeColumnToContents(0);
}

}  // namespace tavin1
