#pragma once

// Frames as the archive keeps them: in blocks of up to kBlockFrames, one row
// each, frames of a block in receive-time order. SQLite's cost is per row,
// so a block costs about what one frame cost as a row of its own.
//
// A row holds the block's time range (indexed, so a history range finds its
// blocks) and the frames as arrays: receive times, the frame keys (read
// alone when a writer builds its index), the frame bytes stored byte by byte
// (byte j of every frame, then byte j + 1, so one channel's bytes lie
// together and a history query reads only those), the origins (order of
// arrival, source, position) and the receive texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/sqlite_db.h"

namespace tavin1 {

// About 210 bytes a frame: a full block fills one page of 64 KiB.
inline constexpr std::size_t kBlockFrames = 300;

struct StoredFrame {
  ArchiveFrameBytes bytes{};
  std::int64_t key = 0;  // FrameHash, probed until unique in the archive
  std::int64_t seq = 0;  // order of arrival in the archive
  std::optional<std::int64_t> received;
  std::int64_t source = 0;  // of the earliest receive time
  std::uint64_t position = 0;
  std::string receiveText;
};

// The columns of a block's row after `id`, in the order of kBlockColumns.
struct EncodedBlock {
  std::optional<std::int64_t> first;  // least and greatest receive time;
  std::optional<std::int64_t> last;   // none for a block of untimed frames
  std::int64_t count = 0;
  std::int64_t top = 0;  // greatest seq
  std::vector<std::uint8_t> times;
  std::vector<std::uint8_t> keys;
  std::vector<std::uint8_t> frames;
  std::vector<std::uint8_t> origins;
  std::vector<std::uint8_t> texts;
};

// "first, last, count, top, times, keys, frames, origins, texts"
extern const char* const kBlockColumns;

// Frames all timed or all untimed, in the order they are to be kept.
EncodedBlock EncodeBlock(std::span<const StoredFrame> frames);
// Binds the columns of kBlockColumns to parameters `at` to `at` + 8; the
// block must outlive the statement's next step.
Statement& BindBlock(Statement& statement, const EncodedBlock& block, int at = 1);

// A row selected as "count, times, keys, frames, origins, texts" from
// column `at` on; throws a damage error when the arrays do not fit.
std::vector<StoredFrame> DecodeBlock(const Statement& row, int at, bool timed);

// The receive times of a block ("count, times" from column `at`).
std::span<const std::uint8_t> BlockTimes(const Statement& row, int at, std::int64_t& count);
std::int64_t TimeAt(std::span<const std::uint8_t> times, std::size_t i);
// Key `i` of a block's key array.
std::int64_t KeyAt(std::span<const std::uint8_t> keys, std::size_t i);
// The source of frame `i` in a block's origins of `count` frames; throws a
// damage error when the array does not fit.
std::int64_t SourceAt(std::span<const std::uint8_t> origins, std::size_t count, std::size_t i);

// Frame `i` of `count` in a block's byte-by-byte frame array; reading one
// channel needs only the bytes its field covers.
void CopyFrameBytes(std::span<const std::uint8_t> frames, std::size_t count, std::size_t i,
                    std::span<std::uint8_t, kArchiveFrameLength> out);

// Where each frame of the archive is, by key, held in memory while a
// connection writes: finding a frame again is a lookup in memory, not a
// search of an index on disk.
class FrameIndex {
 public:
  static constexpr std::uint32_t kPending = 0xFFFFFFFFu;  // not written yet
  struct Place {
    std::uint32_t block = 0;  // the block's id; 0: no such frame
    std::uint32_t index = 0;
  };

  void Clear();
  void Reserve(std::size_t frames);
  std::size_t Size() const { return used_; }
  // Starts fetching the slot of `key` from memory, for a Find soon after.
  void Prefetch(std::int64_t key) const;
  // Null when the key is not held.
  Place* Find(std::int64_t key);
  void Put(std::int64_t key, Place place);

 private:
  struct Slot {
    std::uint64_t key = 0;
    Place place;
  };
  void Grow();

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace tavin1
