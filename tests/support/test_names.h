#pragma once

// Names for parameterised GoogleTest cases: letters, digits and '_' only.

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace tavin1::test_support {

// `text` with every other character turned into '_', after the case's index
// so that names stay distinct.
inline std::string CaseName(std::size_t index, std::string_view text) {
  std::string name = "Case" + std::to_string(index) + "_";
  for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

}  // namespace tavin1::test_support
