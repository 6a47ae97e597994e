#pragma once

#include <QObject>

namespace tavin1 {

class LiveCommand;
class OpenCommand;

// The commands of the window whose use depends on what it is doing.
enum class WindowCommand { Open, Connect, Disconnect, Export, Screenshot, Drop };

// The one place that decides which commands the window offers: while a load
// runs nothing that would start a second load or write files of a half-read
// one; while a pass is received nothing that would load into its store (a
// second window browses old logs). An empty store takes every command: the
// exports then say "no input file". The window's actions follow Changed.
class CommandState final : public QObject {
  Q_OBJECT

 public:
  // Both must outlive the state.
  CommandState(const OpenCommand& open, const LiveCommand& live, QObject* parent = nullptr);

  bool Allowed(WindowCommand command) const;

 signals:
  // A load began or ended, a pass began or ended.
  void Changed();

 private:
  const OpenCommand& open_;
  const LiveCommand& live_;
};

}  // namespace tavin1
