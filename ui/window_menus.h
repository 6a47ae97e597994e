#pragma once

#include <QAction>
#include <QMenuBar>
#include <QObject>

namespace tavin1 {

class CommandState;

// The menu bar's actions with their object names, captions, mnemonics and
// keys. Each action is enabled as CommandState decides and follows its
// Changed signal; the window connects what the actions do.
class WindowMenus final : public QObject {
  Q_OBJECT

 public:
  // `state` must outlive the menus.
  WindowMenus(QMenuBar& menuBar, const CommandState& state, QObject* parent = nullptr);

  QAction* Open() const { return open_; }
  QAction* Exit() const { return exit_; }
  QAction* WriteCsv() const { return writeCsv_; }
  QAction* WriteTlm() const { return writeTlm_; }
  QAction* WriteHex() const { return writeHex_; }
  QAction* Connect() const { return connect_; }
  QAction* Disconnect() const { return disconnect_; }
  QAction* Info() const { return info_; }

 private:
  void FollowState();

  const CommandState& state_;
  QAction* open_ = nullptr;
  QAction* exit_ = nullptr;
  QAction* writeCsv_ = nullptr;
  QAction* writeTlm_ = nullptr;
  QAction* writeHex_ = nullptr;
  QAction* connect_ = nullptr;
  QAction* disconnect_ = nullptr;
  QAction* info_ = nullptr;
};

}  // namespace tavin1
