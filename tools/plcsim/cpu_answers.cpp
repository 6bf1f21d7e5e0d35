#include "cpu_answers.h"

#include <algorithm>
#include <iterator>

namespace plcsim {

namespace {

constexpr std::size_t kTpktHeaderSize = 4;
constexpr unsigned char kRosctrUserData = 0x07;

// COTP connection request: li E0 dst-ref16 src-ref16 class, then parameters
// code, length, value.
constexpr std::size_t kConnectParams = kTpktHeaderSize + 7;
constexpr unsigned char kCallingTsap = 0xC1;
constexpr unsigned char kCalledTsap = 0xC2;

// Userdata parameters: 00 01 12 plen method type|group subfunction sequence,
// and for a response (or a follow-up request) also data unit ref, last-unit
// flag and an error word.
constexpr std::size_t kUserDataTypeGroup = 5;
constexpr std::size_t kUserDataSubfunction = 6;
constexpr std::size_t kUserDataSequence = 7;
// Not 0 while more parts of the answer follow.
constexpr std::size_t kUserDataLastUnit = 9;
// A request for the first part of a list ends its parameters with the
// sequence; one for the next part goes on to the error word, as a reply does.
constexpr std::size_t kFirstRequestParams = 8;
constexpr unsigned char kRequestSzlGroup = 0x44;
constexpr unsigned char kResponseSzlGroup = 0x84;
constexpr unsigned char kReadSzl = 0x01;

// The SZL data item of a reply: FF 09 len16 id16 index16, then the list
// header (record length16, record count16) and the records, each starting
// with its index word.
constexpr std::size_t kSzlListHeader = 8;
constexpr std::size_t kSzlRecords = 12;
constexpr std::size_t kOrderCodeList = 0x0011;
constexpr std::size_t kComponentList = 0x001C;
// SZL 0x0011: the module's own order code and that of its basic hardware.
constexpr std::size_t kModuleRecord = 0x0001;
constexpr std::size_t kBasicHardwareRecord = 0x0006;
// SZL 0x001C: the module's name and its type name.
constexpr std::size_t kModuleNameRecord = 0x0002;
constexpr std::size_t kModuleNameSize = 24;
constexpr std::size_t kModuleTypeRecord = 0x0007;

Bytes WithIsoHeaders(const Bytes& s7) {
  const unsigned char headers[] = {0x03, 0x00, 0, 0, 0x02, kCotpData, 0x80};
  Bytes frame(sizeof headers + s7.size());
  std::copy(std::begin(headers), std::end(headers), frame.begin());
  std::copy(s7.begin(), s7.end(), frame.begin() + sizeof headers);
  SetWordAt(frame, 2, frame.size());
  return frame;
}

// The PDU reference of the request, which its reply must carry.
Bytes PduReference(const Bytes& request) {
  const std::optional<S7Message> message = ParseS7(request);
  if (!message) return {0, 0};
  return {request[message->Header + 4], request[message->Header + 5]};
}

// The message of a reply that carries the first slice of a system status
// list, its data item a success.
std::optional<S7Message> SzlListReply(const Bytes& frame) {
  const std::optional<S7Message> message = ParseS7(frame);
  if (!message || message->Rosctr != kRosctrUserData || message->ParamLength <= kUserDataSequence ||
      frame[message->Params + kUserDataTypeGroup] != kResponseSzlGroup ||
      frame[message->Params + kUserDataSubfunction] != kReadSzl ||
      message->DataLength < kSzlRecords || frame[message->Data] != 0xFF) {
    return std::nullopt;
  }
  return message;
}

void WriteText(Bytes& frame, std::size_t offset, const std::string& text, std::size_t size,
               unsigned char pad) {
  for (std::size_t i = 0; i < size; ++i) {
    frame[offset + i] = i < text.size() ? static_cast<unsigned char>(text[i]) : pad;
  }
}

}  // namespace

std::optional<ConnectTsaps> RequestedTsaps(const Bytes& frame) {
  if (CotpType(frame) != kCotpConnectRequest) return std::nullopt;
  const std::size_t end = std::min(frame.size(), kTpktHeaderSize + 1 + frame[kTpktHeaderSize]);
  ConnectTsaps tsaps;
  for (std::size_t at = kConnectParams; at + 2 <= end; at += 2 + frame[at + 1]) {
    const std::size_t length = frame[at + 1];
    if (at + 2 + length > end) break;
    const int value = length == 2 ? static_cast<int>(WordAt(frame, at + 2)) : -1;
    if (frame[at] == kCallingTsap) tsaps.Calling = value;
    if (frame[at] == kCalledTsap) tsaps.Called = value;
  }
  return tsaps;
}

bool TsapAccepted(const ConnectTsaps& asked, const std::vector<AcceptedTsap>& accepted) {
  return std::any_of(accepted.begin(), accepted.end(), [&asked](const AcceptedTsap& pair) {
    return asked.Called == pair.Remote && (pair.Local < 0 || asked.Calling == pair.Local);
  });
}

bool IsPgTsap(int called) { return called >= 0 && (called >> 8) == 0x01; }

Bytes DisconnectRequestFor(const Bytes& request, DisconnectReason reason) {
  constexpr unsigned char kCotpDisconnectRequest = 0x80;
  const unsigned char clientReferenceHigh = request.size() > 9 ? request[8] : 0;
  const unsigned char clientReferenceLow = request.size() > 9 ? request[9] : 0;
  return {0x03,
          0x00,
          0x00,
          0x0B,
          0x06,
          kCotpDisconnectRequest,
          clientReferenceHigh,
          clientReferenceLow,
          0x00,
          0x00,
          static_cast<unsigned char>(reason)};
}

Bytes JobRefusal(const Bytes& request, std::uint16_t error) {
  constexpr unsigned char kRosctrAck = 0x02;
  const Bytes reference = PduReference(request);
  return WithIsoHeaders({0x32, kRosctrAck, 0x00, 0x00, reference[0], reference[1], 0x00, 0x00, 0x00,
                         0x00, static_cast<unsigned char>(error >> 8),
                         static_cast<unsigned char>(error & 0xFF)});
}

bool IsSzlReadRequest(const Bytes& frame) {
  const std::optional<S7Message> message = ParseS7(frame);
  return message && message->Rosctr == kRosctrUserData &&
         message->ParamLength > kUserDataSequence &&
         frame[message->Params + kUserDataTypeGroup] == kRequestSzlGroup &&
         frame[message->Params + kUserDataSubfunction] == kReadSzl;
}

std::optional<std::uint16_t> RequestedSzlId(const Bytes& frame) {
  // A first part's data item: FF 09 len16, then the list ID and index.
  constexpr std::size_t kRequestItem = 8;
  if (!IsSzlReadRequest(frame)) return std::nullopt;
  const S7Message message = *ParseS7(frame);
  if (message.ParamLength != kFirstRequestParams || message.DataLength < kRequestItem) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(WordAt(frame, message.Data + 4));
}

Bytes SzlRefusal(const Bytes& request) {
  // The CPU's error for a list ID it does not know, and the data item's
  // "object does not exist".
  constexpr unsigned char kUnknownSzlHigh = 0xD4;
  constexpr unsigned char kUnknownSzlLow = 0x01;
  constexpr unsigned char kObjectDoesNotExist = 0x0A;
  const std::optional<S7Message> message = ParseS7(request);
  const unsigned char sequence = message && message->ParamLength > kUserDataSequence
                                     ? request[message->Params + kUserDataSequence]
                                     : 0;
  const Bytes reference = PduReference(request);
  return WithIsoHeaders({0x32, kRosctrUserData, 0x00, 0x00, reference[0], reference[1],
                         // parameter length 12, data length 4
                         0x00, 0x0C, 0x00, 0x04,
                         // parameters: a response of group SZL, the last unit
                         0x00, 0x01, 0x12, 0x08, 0x12, kResponseSzlGroup, kReadSzl, sequence, 0x00,
                         0x00, kUnknownSzlHigh, kUnknownSzlLow,
                         // data: the item's return code, no transport size, no bytes
                         kObjectDoesNotExist, 0x00, 0x00, 0x00});
}

std::optional<std::size_t> SzlReplyItem(const Bytes& frame) {
  const std::optional<S7Message> message = ParseS7(frame);
  if (!message || message->Rosctr != kRosctrUserData || message->ParamLength <= kUserDataLastUnit ||
      frame[message->Params + kUserDataTypeGroup] != kResponseSzlGroup ||
      frame[message->Params + kUserDataSubfunction] != kReadSzl || message->DataLength < 4) {
    return std::nullopt;
  }
  return message->Data;
}

bool MarkMoreToFollow(Bytes& frame) {
  if (!SzlReplyItem(frame)) return false;
  frame[ParseS7(frame)->Params + kUserDataLastUnit] = 0x01;
  return true;
}

Bytes NegotiationReplyLike(const Bytes& reply) {
  const Bytes reference = PduReference(reply);
  return WithIsoHeaders({0x32, 0x03, 0x00, 0x00, reference[0], reference[1],
                         // parameter length 8, no data, no error
                         0x00, 0x08, 0x00, 0x00, 0x00, 0x00,
                         // function F0, one job each way, PDU 240
                         0xF0, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0xF0});
}

Bytes AnswerTo(const Bytes& request, Bytes reply) {
  const std::optional<S7Message> message = ParseS7(reply);
  if (!message) return reply;
  const Bytes reference = PduReference(request);
  reply[message->Header + 4] = reference[0];
  reply[message->Header + 5] = reference[1];
  return reply;
}

bool SpoilSzlReply(Bytes& frame, SzlFault fault) {
  // Item header: return code, transport size, length16 of what follows it.
  constexpr std::size_t kItemHeader = 4;
  const std::optional<S7Message> message = SzlListReply(frame);
  if (!message) return false;
  const std::size_t item = message->Data;
  switch (fault) {
    case SzlFault::kEmpty:
      SetWordAt(frame, item + 2, 0);
      return true;
    case SzlFault::kBeyond: {
      constexpr std::size_t kMissingBytes = 1000;
      SetWordAt(frame, item + 2, message->DataLength - kItemHeader + kMissingBytes);
      return true;
    }
    case SzlFault::kShort: {
      constexpr std::size_t kRecordBytesKept = 4;
      const std::size_t data = kSzlRecords + kRecordBytesKept;
      if (message->DataLength <= data) return false;
      frame.resize(item + data);
      SetWordAt(frame, item + 2, data - kItemHeader);
      SetWordAt(frame, message->Header + 8, data);
      SetWordAt(frame, 2, frame.size());
      return true;
    }
    case SzlFault::kNone:
    case SzlFault::kEndless:
      return false;
  }
  return false;
}

bool IsStateListReply(const Bytes& frame) {
  const std::optional<S7Message> message = SzlListReply(frame);
  return message && WordAt(frame, message->Data + 4) == kOperatingStateList;
}

bool SpoilStateList(Bytes& frame, const StateListFault& fault) {
  if (!IsStateListReply(frame)) return false;
  const S7Message message = *SzlListReply(frame);
  const std::size_t item = message.Data;
  const std::size_t value = static_cast<std::size_t>(fault.Value);
  switch (fault.Change) {
    case StateListFault::kListId:
      SetWordAt(frame, item + 4, value);
      return true;
    case StateListFault::kIndex:
      SetWordAt(frame, item + 6, value);
      return true;
    case StateListFault::kRecordLength:
      SetWordAt(frame, item + kSzlListHeader, value);
      return true;
    case StateListFault::kRecords:
      SetWordAt(frame, item + kSzlListHeader + 2, value);
      return true;
    case StateListFault::kCut: {
      // Item header: return code, transport size, length16 of what follows.
      constexpr std::size_t kItemHeader = 4;
      const std::size_t data = kSzlRecords + value;
      if (message.DataLength <= data) return false;
      frame.resize(item + data);
      SetWordAt(frame, item + kSzlListHeader, value);
      SetWordAt(frame, item + 2, data - kItemHeader);
      SetWordAt(frame, message.Header + 8, data);
      SetWordAt(frame, 2, frame.size());
      return true;
    }
    case StateListFault::kNone:
      return false;
  }
  return false;
}

Bytes EndlessSzlReply(const Bytes& request) {
  constexpr std::size_t kSliceBytes = 2000;
  constexpr unsigned char kMoreFollows = 0x01;
  const std::optional<S7Message> message = ParseS7(request);
  const bool first = !message || message->ParamLength == kFirstRequestParams;
  const unsigned char sequence = message && message->ParamLength > kUserDataSequence
                                     ? request[message->Params + kUserDataSequence]
                                     : 0;
  const Bytes reference = PduReference(request);
  // The first slice also names the list: ID and index, as asked.
  Bytes data{0xFF, 0x09, 0, 0};
  if (first) {
    for (std::size_t i = 4; i < 8; ++i) {
      data.push_back(message && message->DataLength >= 8 ? request[message->Data + i] : 0);
    }
  }
  data.resize(data.size() + kSliceBytes, 0);
  SetWordAt(data, 2, data.size() - 4);
  Bytes s7{0x32, kRosctrUserData, 0x00, 0x00, reference[0], reference[1],
           // parameter length 12, data length
           0x00, 0x0C, 0, 0,
           // parameters: a response of group SZL, not the last unit
           0x00, 0x01, 0x12, 0x08, 0x12, kResponseSzlGroup, kReadSzl, sequence, 0x00, kMoreFollows,
           0x00, 0x00};
  SetWordAt(s7, 8, data.size());
  s7.insert(s7.end(), data.begin(), data.end());
  return WithIsoHeaders(s7);
}

bool RewriteIdentity(Bytes& frame, const CpuIdentity& identity) {
  const std::optional<S7Message> message = SzlListReply(frame);
  if (!message) return false;
  const std::size_t data = message->Data;
  const std::size_t end = data + message->DataLength;
  const std::size_t list = WordAt(frame, data + 4);
  const std::size_t recordSize = WordAt(frame, data + kSzlListHeader);
  bool rewritten = false;
  for (std::size_t record = data + kSzlRecords; recordSize >= 2 && record + recordSize <= end;
       record += recordSize) {
    const std::size_t index = WordAt(frame, record);
    if (list == kOrderCodeList && (index == kModuleRecord || index == kBasicHardwareRecord) &&
        recordSize >= 2 + kOrderCodeSize) {
      // Order codes are padded with blanks, as the CPU sends them.
      WriteText(frame, record + 2, identity.OrderCode, kOrderCodeSize, ' ');
      rewritten = true;
    }
    if (list == kComponentList && index == kModuleTypeRecord &&
        recordSize >= 2 + kModuleTypeNameSize) {
      WriteText(frame, record + 2, identity.ModuleTypeName, kModuleTypeNameSize, 0x00);
      rewritten = true;
    }
    // The server's module name is its type's, CPU 315-2 PN/DP; a CPU left
    // with the name of its type keeps that here too, cut to the field.
    if (list == kComponentList && index == kModuleNameRecord && recordSize >= 2 + kModuleNameSize) {
      WriteText(frame, record + 2, identity.ModuleTypeName.substr(0, kModuleNameSize),
                kModuleNameSize, 0x00);
      rewritten = true;
    }
  }
  return rewritten;
}

}  // namespace plcsim
