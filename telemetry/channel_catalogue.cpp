/*
 * Holds the fixed table of telemetry channels and hands it to the display. Each entry's position
 * is its channel number, and the entry carries a caption, a unit, the value's kind, how the value
 * is shown and the group it is listed under. GroupCaption gives the heading for a group.
 * InitChannelCatalogue empties the record store and gives the controls every caption and unit by
 * that same number.
 */
#include "telemetry/channel_catalogue.h"

namespace tavin1 {

namespace {

using K = ChannelKind;
using F = DisplayFormat;
using G = ChannelGroup;

// The trailing comments give each entry's index, 0 to 67, which is the number that controls and
// records use, so adding or removing an entry in the middle shifts every later channel. Captions
// repeat (Heartbeat at 5, 13 and 19, Bootcount at 10 and 16), so only the index tells channels
// apart. Entries 38 and 42 have group None, whose caption is empty.
constexpr std::array<ChannelInfo, kChannelCount> kCatalogue{{
    {"Load Average", "%", K::Double, F::TwoDecimals, G::Obc},  // 0
    {"Filesystem Usage", "%", K::Double, F::TwoDecimals, G::Obc},  // 1
    {"RAM Usage", "%", K::Double, F::TwoDecimals, G::Obc},  // 2
    {"OBC Temp", "C", K::Int16, F::Plain, G::Obc},  // 3
    {"selected OBC", "", K::UnsignedByte, F::ObcSelector, G::Obc},  // 4
    {"Heartbeat", "", K::Int32, F::Hexadecimal, G::Obc},  // 5
    {"Arbiter Bootcount", "", K::Int32, F::Plain, G::Obc},  // 6
    {"IO Status", "", K::UnsignedByte, F::Hexadecimal, G::Obc},  // 7
    {"OBC Curr", "mA", K::Double, F::TwoDecimals, G::Obc},  // 8
    {"Boots OBC1 1", "", K::Int32, F::Plain, G::Obc},  // 9
    {"Bootcount", "", K::UnsignedByte, F::Plain, G::Obc},  // 10
    {"Filesystem", "", K::UnsignedByte, F::Plain, G::Obc},  // 11
    {"Bootmemory", "", K::UnsignedByte, F::Plain, G::Obc},  // 12
    {"Heartbeat", "", K::Int32, F::Plain, G::Obc},  // 13
    {"Reason", "", K::UnsignedByte, F::Plain, G::Obc},  // 14
    {"Boots OBC 2", "", K::Int32, F::Plain, G::Obc},  // 15
    {"Bootcount", "", K::UnsignedByte, F::Plain, G::Obc},  // 16
    {"Filesystem", "", K::UnsignedByte, F::Plain, G::Obc},  // 17
    {"Bootmemory", "", K::UnsignedByte, F::Plain, G::Obc},  // 18
    {"Heartbeat", "", K::Int32, F::Plain, G::Obc},  // 19
    {"Reason", "", K::UnsignedByte, F::Plain, G::Obc},  // 20
    {"EPS Resets", "", K::UnsignedByte, F::Plain, G::EpsUhf},  // 21
    {"act Switch States", "", K::Int32, F::Plain, G::EpsUhf},  // 22
    {"exp Switch States", "", K::Int32, F::Plain, G::EpsUhf},  // 23
    {"Regulator States", "", K::Int32, F::Plain, G::EpsUhf},  // 24
    {"Board Temp", "C", K::Double, F::TwoDecimals, G::EpsUhf},  // 25
    {"3V3 Curr", "mA", K::Double, F::TwoDecimals, G::EpsUhf},  // 26
    {"5V Curr", "mA", K::Double, F::TwoDecimals, G::EpsUhf},  // 27
    {"Battery Curr", "mA", K::Double, F::TwoDecimals, G::EpsUhf},  // 28
    {"12V Curr", "mA", K::Double, F::TwoDecimals, G::EpsUhf},  // 29
    {"3V3 Volt", "V", K::Double, F::TwoDecimals, G::EpsUhf},  // 30
    {"5V Volt", "V", K::Double, F::TwoDecimals, G::EpsUhf},  // 31
    {"Battery Volt", "V", K::Double, F::TwoDecimals, G::EpsUhf},  // 32
    {"12V Volt", "V", K::Double, F::TwoDecimals, G::EpsUhf},  // 33
    {"Panel -Y Volt", "V", K::Double, F::TwoDecimals, G::EpsUhf},  // 34
    {"Panel +Y Cur", "mA", K::Double, F::TwoDecimals, G::EpsUhf},  // 35
    {"Panel -Y Curr", "mA", K::Double, F::TwoDecimals, G::EpsUhf},  // 36
    {"Panel -X Volt", "V", K::Double, F::TwoDecimals, G::EpsUhf},  // 37
    {"nc", "mA", K::Double, F::TwoDecimals, G::None},  // 38
    {"Panel -X Curr", "mA", K::Double, F::TwoDecimals, G::EpsUhf},  // 39
    {"Panel +X Volt", "V", K::Double, F::TwoDecimals, G::EpsUhf},  // 40
    {"Panel +X Curr", "mA", K::Double, F::TwoDecimals, G::EpsUhf},  // 41
    {"nc", "mA", K::Double, F::TwoDecimals, G::None},  // 42
    {"Freq Err Estimate", "Hz", K::Int32, F::Plain, G::EpsUhf},  // 43
    {"RSSI", "dBm", K::Int32, F::Plain, G::EpsUhf},  // 44
    {"ADCS Status", "", K::Int32, F::Hexadecimal, G::Adcs},  // 45
    {"ADCS Err Reg", "", K::Int32, F::Hexadecimal, G::Adcs},  // 46
    {"Ctrl Status Reg", "", K::Int32, F::Hexadecimal, G::Adcs},  // 47
    {"Ctrl Error Reg", "", K::Int32, F::Hexadecimal, G::Adcs},  // 48
    {"Livelyhood Reg", "", K::Int32, F::Hexadecimal, G::Adcs},  // 49
    {"Time", "", K::Int32, F::Date, G::Adcs},  // 50
    {"Milliseconds", "ms", K::Int32, F::Plain, G::Adcs},  // 51
    {"Gyro 1 Temp", "C", K::Int16, F::Plain, G::Adcs},  // 52
    {"Gyro 2 Temp", "C", K::Int16, F::Plain, G::Adcs},  // 53
    {"Magnq X Temp", "C", K::Int16, F::Plain, G::Adcs},  // 54
    {"Magnq Y Temp", "C", K::Int16, F::Plain, G::Adcs},  // 55
    {"Magnq Z Temp", "C", K::Int16, F::Plain, G::Adcs},  // 56
    {"iADCS CPU Temp", "C", K::Int16, F::Plain, G::Adcs},  // 57
    {"Wheel X Temp", "C", K::Int16, F::Plain, G::Adcs},  // 58
    {"Wheel Y Temp", "C", K::Int16, F::Plain, G::Adcs},  // 59
    {"Wheel Z Temp", "C", K::Int16, F::Plain, G::Adcs},  // 60
    {"ST200 Temp", "C", K::Int16, F::Plain, G::Adcs},  // 61
    {"Magnq Curr", "mA", K::Int16, F::Plain, G::Adcs},  // 62
    {"Magnq Power", "mW", K::Int16, F::Plain, G::Adcs},  // 63
    {"Magnq Volt", "mV", K::Int16, F::Plain, G::Adcs},  // 64
    {"ST200 Curr", "mA", K::Int16, F::Plain, G::Adcs},  // 65
    {"ST200 Power", "mW", K::Int16, F::Plain, G::Adcs},  // 66
    {"ST200 Volt", "mV", K::Int16, F::Plain, G::Adcs},  // 67
}};

}  // namespace

// Returns the one static table, so callers may keep the reference for the program's whole life.
const std::array<ChannelInfo, kChannelCount>& ChannelCatalogue() { return kCatalogue; }

std::string_view GroupCaption(ChannelGroup group) {
  // There is no default case, so a compiler switch warning can flag a new group that is left out
  // here; None, and any value outside the enum, falls through to the empty caption.
  switch (group) {
    case ChannelGroup::Obc: return "OBC";
    case ChannelGroup::EpsUhf: return "EPS / UHF";
    case ChannelGroup::Adcs: return "ADCS";
    case ChannelGroup::None: break;
  }
  return "";
}

void InitChannelCatalogue(RecordStore& store, ChannelControls* controls) {
  // The store is reset even when no controls are given, so a null pointer means a start that
  // touches only the store.
  store.Reset();
  if (controls == nullptr) return;
  // Captions go out for every index from 0 to kChannelCount - 1 before any unit is set.
  for (int i = 0; i < kChannelCount; ++i) controls->SetChannelCaption(i, kCatalogue[static_cast<std::size_t>(i)].caption);
  for (int i = 0; i < kChannelCount; ++i) {
    const std::string_view unit = kCatalogue[static_cast<std::size_t>(i)].unit;
    // A channel with an empty unit gets no SetChannelUnit call at all, so whatever unit its
    // control already shows is left as it is.
    if (!unit.empty()) controls->SetChannelUnit(i, unit);
  }
}

}  // namespace tavin1
