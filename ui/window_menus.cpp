/*
 * Builds the File, TLM File and Live menus and the Info action, giving each an object name so
 * other code finds it with findChild. The enabled state follows a CommandState. ShareFeatures, for
 * one, adds its items to the Live and TLM File menus and follows Write HEX by name.
 */
#include "ui/window_menus.h"

#include <QMenu>

#include "app/command_state.h"
#include "ui/object_names.h"

namespace tavin1 {

namespace {

// An empty key sequence leaves the action without a shortcut.
QAction* AddAction(QMenu* menu, const QString& caption, const QString& name, const QKeySequence& keys = {}) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  action->setShortcut(keys);
  return action;
}

}  // namespace

WindowMenus::WindowMenus(QMenuBar& menuBar, const CommandState& state, QObject* parent)
    : QObject(parent), state_(state) {
  // Mnemonics for Alt+F, Alt+T, Alt+L, Alt+I and for the items in the
  // menus; the captions read as before.
  QMenu* file = menuBar.addMenu(QStringLiteral("&File"));
  file->setObjectName(object_names::kFileMenu);
  open_ = AddAction(file, QStringLiteral("&Open Kissfile"), object_names::kOpenAction, QKeySequence(Qt::CTRL | Qt::Key_O));
  exit_ = AddAction(file, QStringLiteral("E&xit"), object_names::kExitAction, QKeySequence(Qt::CTRL | Qt::Key_Q));

  QMenu* tlm = menuBar.addMenu(QStringLiteral("&TLM File"));
  tlm->setObjectName(object_names::kExportMenu);
  writeCsv_ = AddAction(tlm, QStringLiteral("Write &CSV File"), object_names::kWriteCsvAction,
                        QKeySequence(Qt::CTRL | Qt::Key_S));
  writeTlm_ = AddAction(tlm, QStringLiteral("Write &TLM File"), object_names::kWriteTlmAction);
  writeHex_ = AddAction(tlm, QStringLiteral("Write &HEX File (upload mission website)"), object_names::kWriteHexAction);

  QMenu* live = menuBar.addMenu(QStringLiteral("&Live"));
  live->setObjectName(object_names::kLiveMenu);
  connect_ = AddAction(live, QStringLiteral("&Connect to TNC…"), object_names::kConnectAction);
  disconnect_ = AddAction(live, QStringLiteral("&Disconnect"), object_names::kDisconnectAction);

  // A menu without items that acts when chosen.
  info_ = menuBar.addAction(QStringLiteral("&Info"));
  info_->setObjectName(object_names::kInfoAction);
  info_->setShortcut(QKeySequence(Qt::Key_F1));

  // Connected first, then run once, so the initial enabled state matches the state before any
  // change is signalled.
  QObject::connect(&state, &CommandState::Changed, this, &WindowMenus::FollowState);
  FollowState();
}

void WindowMenus::FollowState() {
  // Exit and Info are never disabled here.
  open_->setEnabled(state_.Allowed(WindowCommand::Open));
  connect_->setEnabled(state_.Allowed(WindowCommand::Connect));
  disconnect_->setEnabled(state_.Allowed(WindowCommand::Disconnect));
  // All three writes follow the single Export permission, and the share item in the TLM File menu
  // follows Write HEX in turn.
  for (QAction* action : {writeCsv_, writeTlm_, writeHex_}) action->setEnabled(state_.Allowed(WindowCommand::Export));
}

}  // namespace tavin1
