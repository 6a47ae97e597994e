/*
 * Turns runs of StoredFrame into the column arrays of one block row and back, and keeps the
 * in-memory key index a writer uses. EncodeBlock fills fixed-width little-endian arrays for times,
 * keys and origins, a byte-transposed frame array and varint-prefixed texts. BindBlock hands those
 * buffers to a statement without copying, so the EncodedBlock must outlive the step. DecodeBlock
 * and the single-field readers check array lengths against the row's count and throw a damage
 * ArchiveError on a mismatch. FrameIndex is an open-addressed table of power-of-two size with
 * linear probing, kept at most half full.
 */
#include "archive/frame_blocks.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tavin1 {

const char* const kBlockColumns = "first, last, count, top, times, keys, frames, origins, texts";

namespace {

// Each frame's origin entry is three 8-byte integers: seq at offset 0, source at 8, position at
// 16.
constexpr std::size_t kOriginBytes = 24;  // seq, source, position

// Little-endian whatever the machine, so a file moves between machines.
void PutInt(std::uint8_t* out, std::int64_t value) {
  // The cast through unsigned keeps a negative value's two's-complement bits. The swap on
  // big-endian hosts makes the stored order the same everywhere, so 1 is always stored as 01
  // followed by seven 00 bytes.
  auto bits = static_cast<std::uint64_t>(value);
  if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
  std::memcpy(out, &bits, 8);
}

// Reads eight bytes at `at` with no bounds check; callers must already have checked the array
// length against the frame count.
std::int64_t IntAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, bytes.data() + at, 8);
  if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
  return static_cast<std::int64_t>(bits);
}

// SQLITE_CORRUPT makes IsDamage() true, so a malformed block is handled like damage that SQLite
// reports itself.
[[noreturn]] void Damaged() { throw ArchiveError(SQLITE_CORRUPT, "a block of frames is damaged"); }

}  // namespace

EncodedBlock EncodeBlock(std::span<const StoredFrame> frames) {
  EncodedBlock block;
  const std::size_t count = frames.size();
  block.count = static_cast<std::int64_t>(count);
  block.times.resize(8 * count);
  block.keys.resize(8 * count);
  block.origins.resize(kOriginBytes * count);
  block.frames.resize(kArchiveFrameLength * count);
  std::size_t textBytes = 0;
  // Each text adds its length plus 2 for the varint prefix. That is an upper bound for texts under
  // 16384 bytes; a longer text just makes the vector grow.
  for (const StoredFrame& frame : frames) textBytes += frame.receiveText.size() + 2;
  block.texts.reserve(textBytes);
  for (std::size_t i = 0; i < count; ++i) {
    const StoredFrame& frame = frames[i];
    // An untimed frame leaves first and last unset and stores 0 in times. A block of only untimed
    // frames gets NULL range columns from BindBlock.
    if (frame.received) {
      block.first = block.first ? std::min(*block.first, *frame.received) : *frame.received;
      block.last = block.last ? std::max(*block.last, *frame.received) : *frame.received;
    }
    // top starts at 0, so an empty block, or one whose seqs are all 0 or below, keeps 0.
    block.top = std::max(block.top, frame.seq);
    PutInt(block.times.data() + 8 * i, frame.received.value_or(0));
    PutInt(block.keys.data() + 8 * i, frame.key);
    PutInt(block.origins.data() + kOriginBytes * i, frame.seq);
    PutInt(block.origins.data() + kOriginBytes * i + 8, frame.source);
    PutInt(block.origins.data() + kOriginBytes * i + 16, static_cast<std::int64_t>(frame.position));
    // Length as a varint, then the bytes.
    std::size_t length = frame.receiveText.size();
    do {
      // The varint takes seven bits per byte, low bits first, with the high bit set when more
      // bytes follow. Length 300 becomes 0xAC 0x02, and length 0 becomes a single 0x00.
      block.texts.push_back(static_cast<std::uint8_t>((length & 0x7F) | (length > 0x7F ? 0x80 : 0)));
      length >>= 7;
    } while (length != 0);
    block.texts.insert(block.texts.end(), frame.receiveText.begin(), frame.receiveText.end());
  }
  // Byte by byte: each byte position of all frames in a run; eight
  // positions at a time, so each frame's bytes are fetched once per eight.
  std::uint8_t* out = block.frames.data();
  constexpr std::size_t kTile = 8;
  // Byte j of frame i lands at j*count + i. With count 3, byte 0 of frames 0 to 2 fills out[0..2]
  // and byte 1 fills out[3..5]. `rows` shortens the last tile when the frame length is not a
  // multiple of 8.
  for (std::size_t j0 = 0; j0 < kArchiveFrameLength; j0 += kTile) {
    const std::size_t rows = std::min(kTile, kArchiveFrameLength - j0);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* bytes = frames[i].bytes.data() + j0;
      for (std::size_t r = 0; r < rows; ++r) out[(j0 + r) * count + i] = bytes[r];
    }
  }
  return block;
}

// The binding order must match kBlockColumns. last is set whenever first is, because EncodeBlock
// sets both from the same timed frame.
Statement& BindBlock(Statement& statement, const EncodedBlock& block, int at) {
  if (block.first) {
    statement.Bind(at, *block.first).Bind(at + 1, *block.last);
  } else {
    statement.BindNull(at).BindNull(at + 1);
  }
  return statement.Bind(at + 2, block.count)
      .Bind(at + 3, block.top)
      .BindBlob(at + 4, block.times)
      .BindBlob(at + 5, block.keys)
      .BindBlob(at + 6, block.frames)
      .BindBlob(at + 7, block.origins)
      .BindBlob(at + 8, block.texts);
}

// Checks that count is not negative and that the times blob holds exactly 8 bytes per frame,
// before TimeAt, which checks nothing, indexes it.
std::span<const std::uint8_t> BlockTimes(const Statement& row, int at, std::int64_t& count) {
  count = row.Int(at);
  const std::span<const std::uint8_t> times = row.Blob(at + 1);
  if (count < 0 || times.size() != 8 * static_cast<std::size_t>(count)) Damaged();
  return times;
}

// Neither function checks bounds. `i` must be below a count already validated against the array's
// length.
std::int64_t TimeAt(std::span<const std::uint8_t> times, std::size_t i) { return IntAt(times, 8 * i); }
std::int64_t KeyAt(std::span<const std::uint8_t> keys, std::size_t i) { return IntAt(keys, 8 * i); }

// Checks lengths on every call, so a short origins blob is caught even when only one source is
// read.
std::int64_t SourceAt(std::span<const std::uint8_t> origins, std::size_t count, std::size_t i) {
  if (origins.size() != kOriginBytes * count || i >= count) Damaged();
  return IntAt(origins, kOriginBytes * i + 8);
}

// Gathers frame i back from the transposed layout, byte j at j*count + i. Nothing is checked here,
// so `frames` must hold kArchiveFrameLength*count bytes.
void CopyFrameBytes(std::span<const std::uint8_t> frames, std::size_t count, std::size_t i,
                    std::span<std::uint8_t, kArchiveFrameLength> out) {
  for (std::size_t j = 0; j < kArchiveFrameLength; ++j) out[j] = frames[j * count + i];
}

// The columns from `at` are count, times, keys, frames, origins and texts. times is read and
// checked even when `timed` is false; received then stays unset.
std::vector<StoredFrame> DecodeBlock(const Statement& row, int at, bool timed) {
  std::int64_t signedCount = 0;
  const std::span<const std::uint8_t> times = BlockTimes(row, at, signedCount);
  const auto count = static_cast<std::size_t>(signedCount);
  const std::span<const std::uint8_t> keys = row.Blob(at + 2);
  const std::span<const std::uint8_t> bytes = row.Blob(at + 3);
  const std::span<const std::uint8_t> origins = row.Blob(at + 4);
  const std::span<const std::uint8_t> texts = row.Blob(at + 5);
  if (bytes.size() != kArchiveFrameLength * count || keys.size() != 8 * count ||
      origins.size() != kOriginBytes * count) {
    Damaged();
  }
  std::vector<StoredFrame> frames(count);
  std::size_t text = 0;
  for (std::size_t i = 0; i < count; ++i) {
    StoredFrame& frame = frames[i];
    CopyFrameBytes(bytes, count, i, frame.bytes);
    frame.key = IntAt(keys, 8 * i);
    if (timed) frame.received = TimeAt(times, i);
    frame.seq = IntAt(origins, kOriginBytes * i);
    frame.source = IntAt(origins, kOriginBytes * i + 8);
    frame.position = static_cast<std::uint64_t>(IntAt(origins, kOriginBytes * i + 16));
    std::size_t length = 0;
    // A length prefix longer than five bytes (shift above 28), or one that runs past the blob, is
    // damage.
    for (int shift = 0;; shift += 7) {
      if (text >= texts.size() || shift > 28) Damaged();
      const std::uint8_t b = texts[text++];
      length |= static_cast<std::size_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) break;
    }
    // Compares the remaining byte count rather than text + length, so a huge decoded length cannot
    // overflow the check.
    if (texts.size() - text < length) Damaged();
    frame.receiveText.assign(reinterpret_cast<const char*>(texts.data() + text), length);
    text += length;
  }
  return frames;
}

// With the slots cleared, the next Put grows into a fresh table of at least 1024 slots.
void FrameIndex::Clear() {
  slots_.clear();
  used_ = 0;
}

void FrameIndex::Reserve(std::size_t frames) {
  // The size is the next power of two at or above twice `frames`, and at least 1024: Reserve(600)
  // gives 1024 and Reserve(3000) gives 8192. The table never shrinks, and every held entry is
  // rehashed into the new table.
  const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(1024, 2 * frames));
  if (wanted <= slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(wanted, Slot{});
  used_ = 0;
  for (const Slot& slot : old) {
    if (slot.place.block != 0) Put(static_cast<std::int64_t>(slot.key), slot.place);
  }
}

// Reserve doubles its argument, so the table doubles, for example from 1024 to 2048 slots.
void FrameIndex::Grow() { Reserve(slots_.size()); }

void FrameIndex::Prefetch(std::int64_t key) const {
  // Uses the same low-bit mask as Find, so the slot fetched is the key's home slot.
  if (!slots_.empty()) __builtin_prefetch(&slots_[static_cast<std::uint64_t>(key) & (slots_.size() - 1)]);
}

// Keys are hashes already: their low bits pick the slot, linear probing.
FrameIndex::Place* FrameIndex::Find(std::int64_t key) {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  // The loop ends because Put keeps the table at most half full, so an empty slot is always
  // reached.
  for (std::size_t at = static_cast<std::uint64_t>(key) & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    // An empty slot is marked by block 0, so 0 can never be a real block id here.
    if (slot.place.block == 0) return nullptr;
    if (slot.key == static_cast<std::uint64_t>(key)) return &slot.place;
  }
}

void FrameIndex::Put(std::int64_t key, Place place) {
  // Grows before probing, even when the key turns out to be held already. With 1024 slots the
  // 512th key fits and the 513th doubles the table.
  if (2 * (used_ + 1) > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = static_cast<std::uint64_t>(key) & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.place.block == 0) {
      slot = {static_cast<std::uint64_t>(key), place};
      ++used_;
      return;
    }
    // A key already held gets its place overwritten, and used_ does not change.
    if (slot.key == static_cast<std::uint64_t>(key)) {
      slot.place = place;
      return;
    }
  }
}

}  // namespace tavin1
