#pragma once

#include <QString>
#include <QStringList>

namespace tavin1 {

// A list that keeps its texts in ascending order without regard to letter
// case, whatever order they are added in; equal texts keep the order they
// came in.
class SortedTextList {
 public:
  void Add(const QString& text);
  void Clear() { items_.clear(); }

  int Count() const { return static_cast<int>(items_.size()); }
  const QString& At(int index) const { return items_.at(index); }
  const QStringList& Items() const { return items_; }

 private:
  QStringList items_;
};

}  // namespace tavin1
