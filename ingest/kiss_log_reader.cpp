#include "ingest/kiss_log_reader.h"

#include "ingest/kiss_bytes.h"

#include <algorithm>
#include <cstring>

#include "ingest/hex_text.h"

namespace tavin1 {

namespace {

using namespace kiss;

void AppendHex(std::string& out, const std::uint8_t* data, std::size_t size) {
  AppendHexText(out, std::span(data, size));
}

}  // namespace

KissLogReader::KissLogReader(bool buildHexText) : buildHexText_(buildHexText) {
  if (buildHexText_) frameHexText_.reserve(3 * FrameBuffer::kSize);
}

void KissLogReader::BeginLog() {
  ClearPiece();
  counts_ = {};
}

void KissLogReader::EndLog() { ClearPiece(); }

void KissLogReader::SetCarry(const KissReaderCarry& carry) {
  frame_ = carry.frame;
  currentReceiveTime_ = carry.receiveTime;
}

void KissLogReader::ClearPiece() {
  pendingLength_ = 0;
  pendingOverflowHex_.clear();
  pass1HeldDB_ = false;
  pass2HeldDB_ = false;
}

void KissLogReader::Feed(std::span<const std::uint8_t> bytes, KissFrameHandler& handler) {
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  while (at < end) {
    const auto* separator = static_cast<const std::uint8_t*>(std::memchr(at, kFend, static_cast<std::size_t>(end - at)));
    const std::uint8_t* runEnd = separator != nullptr ? separator : end;
    PutRun(at, static_cast<std::size_t>(runEnd - at));
    if (separator == nullptr) break;
    CompletePiece(handler);
    at = separator + 1;
  }
}

// Raw piece bytes (no 0xC0 among them) through both unescape passes.
void KissLogReader::PutRun(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    if (!pass1HeldDB_ && !pass2HeldDB_) {
      // Nothing held: everything before the next DB passes both passes as is.
      const auto* escape = static_cast<const std::uint8_t*>(std::memchr(data, kFesc, size));
      const std::size_t plain = escape != nullptr ? static_cast<std::size_t>(escape - data) : size;
      const std::size_t room = pendingLength_ < pending_.size() ? pending_.size() - pendingLength_ : 0;
      const std::size_t stored = std::min(plain, room);
      std::memcpy(pending_.data() + pendingLength_, data, stored);
      if (buildHexText_ && stored < plain) AppendHex(pendingOverflowHex_, data + stored, plain - stored);
      pendingLength_ += plain;
      data += plain;
      size -= plain;
      if (size == 0) break;
    }
    // Pass 1: DB DD -> DB; anything else passes on to pass 2 unchanged.
    const std::uint8_t byte = *data++;
    --size;
    if (pass1HeldDB_) {
      pass1HeldDB_ = false;
      PutUnescaped(kFesc);
      if (byte == kTfesc) continue;
    }
    if (byte == kFesc) {
      pass1HeldDB_ = true;
    } else {
      PutUnescaped(byte);
    }
  }
}

// Pass 2 over the output of pass 1: DB DC -> C0, so DB DD DC becomes C0.
void KissLogReader::PutUnescaped(std::uint8_t byte) {
  if (pass2HeldDB_) {
    pass2HeldDB_ = false;
    if (byte == kTfend) {
      Put(kFend);
      return;
    }
    Put(kFesc);
  }
  if (byte == kFesc) {
    pass2HeldDB_ = true;
  } else {
    Put(byte);
  }
}

void KissLogReader::Put(std::uint8_t byte) {
  if (pendingLength_ < pending_.size()) {
    pending_[pendingLength_] = byte;
  } else if (buildHexText_) {
    AppendHex(pendingOverflowHex_, &byte, 1);
  }
  ++pendingLength_;
}

void KissLogReader::CompletePiece(KissFrameHandler& handler) {
  // A DB left standing at the end of the piece stays a DB.
  if (pass1HeldDB_) {
    pass1HeldDB_ = false;
    PutUnescaped(kFesc);
  }
  if (pass2HeldDB_) {
    pass2HeldDB_ = false;
    Put(kFesc);
  }
  if (pendingLength_ == 0) {
    ++counts_.ignoredPieces;
    ClearPiece();
    return;
  }

  const std::size_t kept = std::min(pendingLength_, pending_.size());
  std::memcpy(frame_.bytes.data() + 1, pending_.data(), kept);
  frameLength_ = pendingLength_;
  if (buildHexText_) {
    frameHexText_.clear();
    if (kept > 1) AppendHex(frameHexText_, pending_.data() + 1, kept - 1);
    frameHexText_ += pendingOverflowHex_;
  }

  if (frame_[1] == kTimestampCommand) {
    // Positions 2 to 20 whatever the record's length: a short record takes
    // the rest from what earlier frames left in the buffer.
    currentReceiveTime_.assign(reinterpret_cast<const char*>(frame_.bytes.data() + 2), kReceiveTimeLength);
    ++counts_.timestampRecords;
  } else if (frameLength_ == kTelemetryFrameLength) {
    ++counts_.telemetryFrames;
    handler.OnTelemetryFrame(*this);
  } else {
    ++counts_.ignoredPieces;
  }
  ClearPiece();
}

}  // namespace tavin1
