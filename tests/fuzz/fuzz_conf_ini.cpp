// Arbitrary text as conf.ini.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/conf_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tavin1::ConfIniSettings settings = tavin1::ParseConfIni(std::string_view(reinterpret_cast<const char*>(data), size));
  if (settings.imagePath && settings.imagePath->size() > size) __builtin_trap();
  // Every CR and LF ends a line, so no value can hold one.
  if (settings.imagePath && settings.imagePath->find_first_of("\r\n") != std::string::npos) __builtin_trap();
  return 0;
}
