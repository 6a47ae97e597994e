// Arbitrary bytes as a log: read and decode through the session's in-memory
// path, check that feeding the same bytes in pieces gives the same frames,
// and that the session's upload lines are the reader's hex texts.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ingest/kiss_log_file.h"
#include "telemetry/channel_catalogue.h"
#include "telemetry/frame_decoder.h"
#include "telemetry/telemetry_session.h"
#include "telemetry/value_format.h"

namespace {

using namespace tavin1;

// The formatter must outlive the static session that holds it.
const PatternDateTimeFormatter kFormatter("dd.MM.yyyy HH:mm:ss");

struct Collector : KissFrameHandler {
  std::vector<std::string> frames;
  std::vector<std::string> hexTexts;
  void OnTelemetryFrame(const KissLogReader& reader) override {
    // Keeps bytes 1 to 149 and appends the receive time and hex text, so comparing these strings
    // compares all three.
    std::string frame(reinterpret_cast<const char*>(reader.Frame().bytes.data() + 1), 149);
    frames.push_back(frame + reader.CurrentReceiveTime() + reader.FrameHexText());
    hexTexts.push_back(reader.FrameHexText());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The session persists across inputs, and ResetRecords keeps one input's records from counting
  // toward the next.
  static TelemetrySession session(kFormatter);
  session.ResetRecords();
  const std::span<const std::uint8_t> bytes(data, size);
  session.LoadKissBytes(bytes);
  const DisplayContext context{',', &kFormatter};
  // Formats every channel of every stored record for display and discards the result.
  for (int slot = 1; slot <= session.Store().RecordCount(); ++slot) {
    const TelemetryRecord* record = session.Store().Slot(slot);
    for (int i = 0; i < kChannelCount; ++i) {
      const auto index = static_cast<std::size_t>(i);
      (void)FormatForDisplay(record->channels[index], ChannelCatalogue()[index].format, context);
    }
  }

  KissLogReader whole;
  Collector wholeFrames;
  ReadKissLogBytes(bytes, whole, wholeFrames);

  KissLogReader pieces;
  Collector pieceFrames;
  pieces.BeginLog();
  // The first byte picks a piece size from 1 to 13, so chunk boundaries vary from one input to the
  // next. Empty input leaves the loop unrun.
  const std::size_t step = size > 0 ? 1 + data[0] % 13 : 1;
  for (std::size_t at = 0; at < size; at += step) pieces.Feed(bytes.subspan(at, std::min(step, size - at)), pieceFrames);
  pieces.EndLog();
  // Fails if reading in pieces changes any frame, the final receive time or the frame length.
  if (pieceFrames.frames != wholeFrames.frames || pieces.CurrentReceiveTime() != whole.CurrentReceiveTime() ||
      pieces.FrameLength() != whole.FrameLength()) {
    __builtin_trap();
  }
  const auto uploads = session.UploadList();
  for (std::size_t k = 0; k < uploads.size(); ++k) {
    // Each upload line must equal the reader's hex text at the same index, and there may be no
    // more uploads than frames.
    if (k >= wholeFrames.hexTexts.size() || uploads[k] != wholeFrames.hexTexts[k]) __builtin_trap();
  }
  return 0;
}
