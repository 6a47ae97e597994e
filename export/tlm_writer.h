#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "export/export_result.h"
#include "telemetry/record_store.h"

namespace tavin1 {

inline constexpr std::string_view kTlmTitle = "Tavin-1 Telemetry Decoder";
inline constexpr std::string_view kTlmAttribution = "report of the shown frame";
static_assert(kTlmTitle.size() + 2 + kTlmAttribution.size() == 52, "line 1 is as long as the rule under it");

// One channel as the window shows it: the option button's caption, the value
// box's text and the unit label. The window hands these over, so the report
// holds exactly what is on screen.
struct TlmChannelText {
  std::string caption;
  std::string shown;
  std::string unit;
};
using TlmChannelTexts = std::array<TlmChannelText, kChannelCount>;

// `text` and blanks up to `width` characters; a text that long or longer is
// returned whole. Texts are UTF-8 and counted in characters, not bytes.
std::string PadRight(std::string_view text, int width);

// The 37 lines of the report, each ended by CR LF.
std::string TlmReportText(const TlmChannelTexts& channels);

// `selection`: the logs of the current selection, never written over.
ExportResult WriteTlmFile(const std::string& currentInputFile, const TlmChannelTexts& channels,
                          std::span<const std::string> selection = {});

}  // namespace tavin1
