/*
 * Inserts each text after every text that compares equal regardless of case, so equal texts stay
 * in arrival order.
 */
#include "app/sorted_text_list.h"

#include <algorithm>

namespace tavin1 {

void SortedTextList::Add(const QString& text) {
  const auto place = std::upper_bound(items_.begin(), items_.end(), text, [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  items_.insert(place, text);
}

}  // namespace tavin1
