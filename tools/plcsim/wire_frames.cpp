#include "wire_frames.h"

#include <algorithm>

namespace plcsim {

namespace {

constexpr std::size_t kTpktHeaderSize = 4;
// TPKT header plus the shortest COTP header (length indicator and type).
constexpr std::size_t kShortestFrame = kTpktHeaderSize + 2;

constexpr unsigned char kS7Id = 0x32;
constexpr unsigned char kRosctrJob = 0x01;
constexpr unsigned char kRosctrAck = 0x02;
constexpr unsigned char kRosctrAckData = 0x03;
constexpr unsigned char kRosctrUserData = 0x07;

constexpr unsigned char kFunctionReadVar = 0x04;
constexpr unsigned char kFunctionWriteVar = 0x05;
constexpr unsigned char kFunctionSetupCommunication = 0xF0;

// Return code of a data item that was read.
constexpr unsigned char kItemSuccess = 0xFF;
// Data item header: return code, transport size, length16.
constexpr std::size_t kItemHeaderSize = 4;

// The function code, the first parameter byte, of a job or ack-data message.
bool HasFunction(const S7Message& message, const Bytes& frame, unsigned char rosctr,
                 unsigned char function) {
  return message.Rosctr == rosctr && message.ParamLength >= 1 && frame[message.Params] == function;
}

// Bytes per element of a request's transport size, as the S7 area reads
// know them: bit, byte, char; word, int; dword, dint, real; counter, timer.
std::size_t ElementSize(unsigned char transportSize) {
  switch (transportSize) {
    case 0x01:
    case 0x02:
    case 0x03:
      return 1;
    case 0x04:
    case 0x05:
    case 0x1C:
    case 0x1D:
      return 2;
    case 0x06:
    case 0x07:
    case 0x08:
      return 4;
    default:
      return 0;
  }
}

// As the Snap7 client reads a data item length: in bytes for the transport
// sizes bit (03), real (07) and octet string (09), in bits for the others.
bool LengthCountsBytes(unsigned char transportSize) {
  return transportSize == 0x03 || transportSize == 0x07 || transportSize == 0x09;
}

}  // namespace

std::size_t WordAt(const Bytes& frame, std::size_t offset) {
  return static_cast<std::size_t>(frame[offset]) << 8 | frame[offset + 1];
}

void SetWordAt(Bytes& frame, std::size_t offset, std::size_t value) {
  frame[offset] = static_cast<unsigned char>(value >> 8 & 0xFF);
  frame[offset + 1] = static_cast<unsigned char>(value & 0xFF);
}

void FrameAssembler::Append(const unsigned char* data, std::size_t size) {
  pending_.insert(pending_.end(), data, data + size);
}

bool FrameAssembler::Next(Bytes& frame) {
  if (not_tpkt_ || pending_.size() < kTpktHeaderSize) return false;
  const std::size_t size = WordAt(pending_, 2);
  if (pending_[0] != 0x03 || pending_[1] != 0x00 || size < kShortestFrame) {
    not_tpkt_ = true;
    return false;
  }
  if (pending_.size() < size) return false;
  frame.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size));
  return true;
}

unsigned char CotpType(const Bytes& frame) { return frame[kTpktHeaderSize + 1]; }

std::optional<S7Message> ParseS7(const Bytes& frame) {
  if (CotpType(frame) != kCotpData) return std::nullopt;
  S7Message message;
  message.Header = kTpktHeaderSize + 1 + frame[kTpktHeaderSize];
  if (frame.size() < message.Header + 2 || frame[message.Header] != kS7Id) return std::nullopt;
  message.Rosctr = frame[message.Header + 1];
  const bool withErrorBytes = message.Rosctr == kRosctrAck || message.Rosctr == kRosctrAckData;
  const std::size_t headerSize = withErrorBytes ? 12 : 10;
  if (frame.size() < message.Header + headerSize) return std::nullopt;
  message.ParamLength = WordAt(frame, message.Header + 6);
  message.DataLength = WordAt(frame, message.Header + 8);
  message.Params = message.Header + headerSize;
  message.Data = message.Params + message.ParamLength;
  if (message.Data + message.DataLength > frame.size()) return std::nullopt;
  return message;
}

bool IsSetupCommunicationRequest(const Bytes& frame) {
  const std::optional<S7Message> message = ParseS7(frame);
  return message && HasFunction(*message, frame, kRosctrJob, kFunctionSetupCommunication);
}

bool IsReadVarRequest(const Bytes& frame) {
  const std::optional<S7Message> message = ParseS7(frame);
  return message && HasFunction(*message, frame, kRosctrJob, kFunctionReadVar);
}

bool IsWriteVarRequest(const Bytes& frame) {
  const std::optional<S7Message> message = ParseS7(frame);
  return message && HasFunction(*message, frame, kRosctrJob, kFunctionWriteVar);
}

std::size_t RequestedReadBytes(const Bytes& frame) {
  constexpr std::size_t kItemSize = 12;
  const std::optional<S7Message> message = ParseS7(frame);
  if (!message || !HasFunction(*message, frame, kRosctrJob, kFunctionReadVar) ||
      message->ParamLength < 2) {
    return 0;
  }
  const std::size_t count = frame[message->Params + 1];
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t item = message->Params + 2 + i * kItemSize;
    if (item + kItemSize > message->Params + message->ParamLength) break;
    bytes += ElementSize(frame[item + 3]) * WordAt(frame, item + 4);
  }
  return bytes;
}

bool IsReadVarReply(const Bytes& frame) {
  const std::optional<S7Message> message = ParseS7(frame);
  return message && HasFunction(*message, frame, kRosctrAckData, kFunctionReadVar);
}

bool IsSetupCommunicationReply(const Bytes& frame) {
  const std::optional<S7Message> message = ParseS7(frame);
  return message && HasFunction(*message, frame, kRosctrAckData, kFunctionSetupCommunication);
}

bool SetS7HeaderByte(Bytes& frame, std::size_t offset, unsigned char value) {
  const std::optional<S7Message> message = ParseS7(frame);
  if (!message) return false;
  frame[message->Header + offset] = value;
  return true;
}

bool IsClockReadRequest(const Bytes& frame) {
  // Parameters 00 01 12 len 11 (request) 47 (request, group time) 01 (read).
  constexpr unsigned char kRequestTimeGroup = 0x47;
  constexpr unsigned char kReadClock = 0x01;
  const std::optional<S7Message> message = ParseS7(frame);
  return message && message->Rosctr == kRosctrUserData && message->ParamLength >= 7 &&
         frame[message->Params + 5] == kRequestTimeGroup &&
         frame[message->Params + 6] == kReadClock;
}

bool RewriteNegotiatedPdu(Bytes& frame, std::uint16_t length) {
  const std::optional<S7Message> message = ParseS7(frame);
  if (!message || !HasFunction(*message, frame, kRosctrAckData, kFunctionSetupCommunication) ||
      message->ParamLength != 8) {
    return false;
  }
  SetWordAt(frame, message->Params + 6, length);
  return true;
}

std::optional<ReadReplyItem> SuccessfulReadReplyItem(const Bytes& frame) {
  const std::optional<S7Message> message = ParseS7(frame);
  if (!message || !HasFunction(*message, frame, kRosctrAckData, kFunctionReadVar) ||
      message->ParamLength != 2 || frame[message->Params + 1] != 1 ||
      message->DataLength < kItemHeaderSize || frame[message->Data] != kItemSuccess) {
    return std::nullopt;
  }
  ReadReplyItem item;
  item.Offset = message->Data;
  item.TransportSize = frame[item.Offset + 1];
  const std::size_t length = WordAt(frame, item.Offset + 2);
  item.DataBytes = LengthCountsBytes(item.TransportSize) ? length : length / 8;
  if (item.Offset + kItemHeaderSize + item.DataBytes > frame.size()) return std::nullopt;
  return item;
}

namespace {

std::size_t ItemLengthField(unsigned char transportSize, std::size_t bytes) {
  return LengthCountsBytes(transportSize) ? bytes : bytes * 8;
}

// Gives a changed item its length field and every odd item but the last its
// fill byte, so the change is the only thing wrong with the reply.
void SettleItems(ReadReply& reply) {
  for (std::size_t i = 0; i < reply.Items.size(); ++i) {
    ReplyItem& item = reply.Items[i];
    item.Length = ItemLengthField(item.TransportSize, item.Data.size());
    item.Pad = item.Data.size() % 2 != 0 && i + 1 < reply.Items.size();
  }
}

}  // namespace

std::optional<ReadReply> ParseReadReply(const Bytes& frame) {
  const std::optional<S7Message> message = ParseS7(frame);
  if (!message || !HasFunction(*message, frame, kRosctrAckData, kFunctionReadVar) ||
      message->ParamLength != 2) {
    return std::nullopt;
  }
  ReadReply reply;
  reply.ItemCountAt = message->Params + 1;
  const std::size_t count = frame[reply.ItemCountAt];
  const std::size_t end = message->Data + message->DataLength;
  std::size_t at = message->Data;
  for (std::size_t i = 0; i < count; ++i) {
    if (at + kItemHeaderSize > end) return std::nullopt;
    ReplyItem item;
    item.Code = frame[at];
    item.TransportSize = frame[at + 1];
    item.Length = WordAt(frame, at + 2);
    const std::size_t bytes = item.Code != kItemSuccess               ? 0
                              : LengthCountsBytes(item.TransportSize) ? item.Length
                                                                      : item.Length / 8;
    at += kItemHeaderSize;
    if (at + bytes > end) return std::nullopt;
    item.Data.assign(frame.begin() + static_cast<std::ptrdiff_t>(at),
                     frame.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    at += bytes;
    item.Pad = bytes % 2 != 0 && i + 1 < count && at < end;
    if (item.Pad) ++at;
    reply.Items.push_back(std::move(item));
  }
  return reply;
}

void WriteReadReply(Bytes& frame, const ReadReply& reply) {
  const std::optional<S7Message> message = ParseS7(frame);
  if (!message) return;
  frame.resize(message->Data);
  for (const ReplyItem& item : reply.Items) {
    frame.insert(frame.end(), {item.Code, item.TransportSize, 0, 0});
    SetWordAt(frame, frame.size() - 2, item.Length);
    frame.insert(frame.end(), item.Data.begin(), item.Data.end());
    if (item.Pad) frame.push_back(0x00);
  }
  SetWordAt(frame, message->Header + 8, frame.size() - message->Data);
  SetWordAt(frame, 2, frame.size());
}

bool ShortenReadReply(Bytes& frame, std::size_t bytes) {
  std::optional<ReadReply> reply = ParseReadReply(frame);
  if (!reply) return false;
  std::size_t before = 0;
  for (std::size_t i = 0; i < reply->Items.size(); ++i) {
    ReplyItem& item = reply->Items[i];
    if (before + item.Data.size() > bytes) {
      item.Data.resize(bytes - before);
      reply->Items.resize(i + 1);
      SettleItems(*reply);
      WriteReadReply(frame, *reply);
      return true;
    }
    before += item.Data.size();
  }
  return false;
}

bool OverclaimReadItem(Bytes& frame, std::size_t extra) {
  std::optional<ReadReply> reply = ParseReadReply(frame);
  if (!reply) return false;
  bool changed = false;
  for (ReplyItem& item : reply->Items) {
    if (item.Code != kItemSuccess) continue;
    item.Length = ItemLengthField(item.TransportSize, item.Data.size() + extra);
    changed = true;
  }
  if (changed) WriteReadReply(frame, *reply);
  return changed;
}

bool LengthenReadItem(Bytes& frame, std::size_t extra) {
  constexpr unsigned char kFiller = 0x5A;
  std::optional<ReadReply> reply = ParseReadReply(frame);
  if (!reply) return false;
  bool changed = false;
  for (ReplyItem& item : reply->Items) {
    if (item.Code != kItemSuccess) continue;
    item.Data.resize(item.Data.size() + extra, kFiller);
    changed = true;
  }
  if (!changed) return false;
  SettleItems(*reply);
  WriteReadReply(frame, *reply);
  return true;
}

bool ShortenReadItems(Bytes& frame, std::size_t fewer) {
  std::optional<ReadReply> reply = ParseReadReply(frame);
  if (!reply) return false;
  bool changed = false;
  for (ReplyItem& item : reply->Items) {
    if (item.Code != kItemSuccess || item.Data.empty()) continue;
    item.Data.resize(item.Data.size() - std::min(fewer, item.Data.size()));
    changed = true;
  }
  if (!changed) return false;
  SettleItems(*reply);
  WriteReadReply(frame, *reply);
  return true;
}

bool SetReadItemCode(Bytes& frame, unsigned char code, std::size_t nth) {
  std::optional<ReadReply> reply = ParseReadReply(frame);
  if (!reply) return false;
  bool changed = false;
  for (std::size_t i = 0; i < reply->Items.size(); ++i) {
    ReplyItem& item = reply->Items[i];
    if (item.Code != kItemSuccess || (nth != 0 && i + 1 != nth)) continue;
    item.Code = code;
    // A CPU sends an item it refuses without transport size and data.
    if (code != kItemSuccess) {
      item.TransportSize = 0;
      item.Data.clear();
    }
    changed = true;
  }
  if (!changed) return false;
  SettleItems(*reply);
  WriteReadReply(frame, *reply);
  return true;
}

bool SetReadItemTransport(Bytes& frame, unsigned char transportSize) {
  std::optional<ReadReply> reply = ParseReadReply(frame);
  if (!reply) return false;
  bool changed = false;
  for (ReplyItem& item : reply->Items) {
    if (item.Code != kItemSuccess) continue;
    item.TransportSize = transportSize;
    changed = true;
  }
  if (changed) WriteReadReply(frame, *reply);
  return changed;
}

bool ShiftReadItemCount(Bytes& frame, int delta) {
  const std::optional<ReadReply> reply = ParseReadReply(frame);
  if (!reply) return false;
  frame[reply->ItemCountAt] = static_cast<unsigned char>(frame[reply->ItemCountAt] + delta);
  return true;
}

bool DropFillBytes(Bytes& frame) {
  std::optional<ReadReply> reply = ParseReadReply(frame);
  if (!reply) return false;
  bool changed = false;
  for (ReplyItem& item : reply->Items) {
    changed = changed || item.Pad;
    item.Pad = false;
  }
  if (changed) WriteReadReply(frame, *reply);
  return changed;
}

std::vector<RequestedItem> RequestedItems(const Bytes& frame) {
  constexpr std::size_t kItemSize = 12;
  constexpr unsigned char kAreaDb = 0x84;
  constexpr unsigned char kAreaCounters = 0x1C;
  constexpr unsigned char kAreaTimers = 0x1D;
  std::vector<RequestedItem> items;
  const std::optional<S7Message> message = ParseS7(frame);
  if (!message || !HasFunction(*message, frame, kRosctrJob, kFunctionReadVar) ||
      message->ParamLength < 2) {
    return items;
  }
  const std::size_t count = frame[message->Params + 1];
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = message->Params + 2 + i * kItemSize;
    if (at + kItemSize > message->Params + message->ParamLength) break;
    RequestedItem item;
    item.TransportSize = frame[at + 3];
    item.Amount = WordAt(frame, at + 4);
    item.Area = frame[at + 8];
    item.Block = item.Area == kAreaDb ? WordAt(frame, at + 6) : 0;
    const std::size_t address = static_cast<std::size_t>(frame[at + 9]) << 16 |
                                static_cast<std::size_t>(frame[at + 10]) << 8 | frame[at + 11];
    // Counters and timers are addressed by number, bits by bit address, and
    // every other element by its first bit.
    const bool byNumber = item.Area == kAreaCounters || item.Area == kAreaTimers;
    item.Start = byNumber || item.TransportSize == 0x01 ? address : address / 8;
    items.push_back(item);
  }
  return items;
}

Bytes SetupCommunicationReplyFor(const Bytes& request) {
  const std::optional<S7Message> message = ParseS7(request);
  const unsigned char referenceHigh = message ? request[message->Header + 4] : 0;
  const unsigned char referenceLow = message ? request[message->Header + 5] : 0;
  Bytes frame{0x03, 0x00, 0, 0, 0x02, kCotpData, 0x80,
              // ack-data, parameter length 8, no data, no error
              kS7Id, kRosctrAckData, 0x00, 0x00, referenceHigh, referenceLow, 0x00, 0x08, 0x00,
              0x00, 0x00, 0x00,
              // setup communication: one job each way, PDU 480
              kFunctionSetupCommunication, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0xE0};
  SetWordAt(frame, 2, frame.size());
  return frame;
}

std::optional<CounterWindow> RequestedCounters(const Bytes& frame) {
  constexpr unsigned char kCounterTransport = 0x1C;
  constexpr std::size_t kItemSize = 12;
  const std::optional<S7Message> message = ParseS7(frame);
  if (!message || !HasFunction(*message, frame, kRosctrJob, kFunctionReadVar) ||
      message->ParamLength < 2 + kItemSize || frame[message->Params + 1] != 1) {
    return std::nullopt;
  }
  const std::size_t item = message->Params + 2;
  if (frame[item + 3] != kCounterTransport) return std::nullopt;
  CounterWindow window;
  window.Count = WordAt(frame, item + 4);
  window.Start = static_cast<std::size_t>(frame[item + 9]) << 16 |
                 static_cast<std::size_t>(frame[item + 10]) << 8 | frame[item + 11];
  return window;
}

Bytes IsoPayload(const Bytes& frame) {
  if (frame.size() < kShortestFrame || CotpType(frame) != kCotpData) return {};
  const std::size_t start = kTpktHeaderSize + 1 + frame[kTpktHeaderSize];
  if (start > frame.size()) return {};
  return Bytes(frame.begin() + static_cast<std::ptrdiff_t>(start), frame.end());
}

std::vector<Bytes> IsoFragments(const Bytes& payload, const std::vector<std::size_t>& sizes) {
  constexpr unsigned char kEndOfTransport = 0x80;
  constexpr std::size_t kDataHeaderSize = kTpktHeaderSize + 3;
  std::vector<Bytes> frames;
  std::size_t from = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::size_t size = std::min(sizes[i], payload.size() - from);
    Bytes frame{0x03,
                0x00,
                0,
                0,
                0x02,
                kCotpData,
                static_cast<unsigned char>(i + 1 == sizes.size() ? kEndOfTransport : 0)};
    frame.insert(frame.end(), payload.begin() + static_cast<std::ptrdiff_t>(from),
                 payload.begin() + static_cast<std::ptrdiff_t>(from + size));
    SetWordAt(frame, 2, kDataHeaderSize + size);
    frames.push_back(std::move(frame));
    from += size;
  }
  return frames;
}

std::vector<std::size_t> EvenSplit(std::size_t total, std::size_t parts) {
  parts = std::max<std::size_t>(1, std::min(parts, std::max<std::size_t>(total, 1)));
  std::vector<std::size_t> sizes(parts, total / parts);
  for (std::size_t i = 0; i < total % parts; ++i) ++sizes[i];
  return sizes;
}

void OverstateTpktLength(Bytes& frame, std::size_t extra) {
  SetWordAt(frame, 2, frame.size() + extra);
}

}  // namespace plcsim
