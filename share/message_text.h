#pragma once

#include <string>
#include <string_view>

#include "export/export_result.h"

namespace tavin1 {

// What the user typed, as a message quotes it: in double quotes, control
// characters written out.
inline std::string QuotedForMessage(std::string_view text) {
  std::string quoted = "\"";
  quoted += PrintableName(text);
  quoted += '"';
  return quoted;
}

}  // namespace tavin1
