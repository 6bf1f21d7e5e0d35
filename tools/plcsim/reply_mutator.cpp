#include "reply_mutator.h"

#include "cpu_answers.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <sstream>

namespace plcsim {

namespace {

constexpr std::size_t kTpktHeaderSize = 4;
constexpr std::size_t kDataHeaderSize = kTpktHeaderSize + 3;
// Where a read reply's counters begin in its ISO payload: ack-data header,
// function and item count, item header.
constexpr std::size_t kCountersInPayload = 12 + 2 + 4;

enum Kind {
  kFlipBytes,
  kTpktLength,
  kCotpHeader,
  kFragmentSplit,
  kS7Header,
  kItemLength,
  kItemCount,
  kItemHeader,
  kNegotiatedPdu,
  kTruncate,
  kDuplicate,
  kTrailingBytes,
  kSzlDataLength,
  kSzlMoreFollows,
  kOverlongItem,
  kItemReturnCode,
  kNegotiationShaped,
  kStrayBytes,
  kUnfinishedFragments,
  kS7Identity,
  kStateList,
  kKinds,
  // Only a read reply of several items meets these; they lie outside the
  // draw over kKinds, so a seed changes the other replies as it always did.
  kItemsLength,
  kItemsTransport,
  kItemsCode,
  kItemsCount,
  kItemsFillByte
};

// Changes only the identity lists meet, and changes only a counter read
// meets: a reply of either kind gets one of its own half the time, so the
// few such replies of a run are not spent on changes that do not apply.
// The list's own fields count twice: each of them is a way the operating
// state's list may be no such list.
constexpr Kind kSzlKinds[] = {kSzlDataLength, kSzlMoreFollows, kStateList, kStateList};
constexpr Kind kReadKinds[] = {kItemLength,        kOverlongItem, kItemReturnCode,
                               kNegotiationShaped, kStrayBytes,   kS7Identity};
constexpr Kind kItemsKinds[] = {kItemsLength, kItemsTransport, kItemsCode, kItemsCount,
                                kItemsFillByte};
// What a peer leaves in the socket: the sizes a 512-byte purge read takes
// whole, the same behind the 4 bytes a client reads as the next header, and
// one that it does not.
constexpr std::size_t kStraySizes[] = {512, 1024, 516, 1028, 700};

std::size_t Below(std::mt19937& random, std::size_t bound) {
  return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
}

unsigned char AnyByte(std::mt19937& random) {
  return static_cast<unsigned char>(Below(random, 256));
}

void PutWord(Bytes& frame, std::size_t offset, std::size_t value) {
  if (offset + 1 >= frame.size()) return;
  frame[offset] = static_cast<unsigned char>(value >> 8 & 0xFF);
  frame[offset + 1] = static_cast<unsigned char>(value & 0xFF);
}

void FixTpktLength(Bytes& frame) { PutWord(frame, 2, frame.size()); }

// A length near the true one, or any at all: lengths that are off by a little
// reach other code than wild ones.
std::size_t NearOrWild(std::mt19937& random, std::size_t truth) {
  if (Below(random, 2) == 0) return Below(random, 65536);
  const std::size_t delta = 1 + Below(random, 16);
  return Below(random, 2) == 0 ? truth + delta : (truth > delta ? truth - delta : 0);
}

// Offset of the S7 header in a COTP data frame, or 0 for none.
std::size_t S7HeaderAt(const Bytes& frame) {
  if (frame.size() < kDataHeaderSize || CotpType(frame) != kCotpData) return 0;
  const std::size_t header = kTpktHeaderSize + 1 + frame[kTpktHeaderSize];
  return header + 12 <= frame.size() ? header : 0;
}

// Sizes adding up to `total` in 2 to 8 parts, any of them possibly empty.
std::vector<std::size_t> RandomSplit(std::mt19937& random, std::size_t total) {
  const std::size_t parts = 2 + Below(random, 7);
  std::vector<std::size_t> cuts{0, total};
  for (std::size_t i = 1; i < parts; ++i) cuts.push_back(Below(random, total + 1));
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::size_t> sizes;
  for (std::size_t i = 1; i < cuts.size(); ++i) sizes.push_back(cuts[i] - cuts[i - 1]);
  return sizes;
}

// The transport sizes whose item length counts bytes; the others count bits.
bool LengthInBytes(unsigned char transportSize) {
  return transportSize == 0x09 || transportSize == 0x07 || transportSize == 0x03;
}

// A COTP data frame of the payload without the end-of-transport mark.
Bytes UnfinishedFragment(const Bytes& payload) {
  Bytes frame{0x03, 0x00, 0x00, 0x00, 0x02, kCotpData, 0x00};
  frame.insert(frame.end(), payload.begin(), payload.end());
  FixTpktLength(frame);
  return frame;
}

Bytes AnyBytes(std::mt19937& random, std::size_t size) {
  Bytes bytes(size);
  for (unsigned char& byte : bytes) byte = AnyByte(random);
  return bytes;
}

Kind ChooseKind(std::mt19937& random, bool szlReply, bool readReply, bool itemsReply) {
  if (szlReply && Below(random, 2) == 0) return kSzlKinds[Below(random, std::size(kSzlKinds))];
  if (itemsReply && Below(random, 2) == 0) {
    return kItemsKinds[Below(random, std::size(kItemsKinds))];
  }
  if (readReply && Below(random, 2) == 0) return kReadKinds[Below(random, std::size(kReadKinds))];
  return static_cast<Kind>(Below(random, kKinds));
}

std::string Hex(std::size_t value) {
  std::ostringstream text;
  text << "0x" << std::hex << value;
  return text.str();
}

// A system status list's data item: return code, transport size, length16,
// then for its first part the list ID, index, record length, record count
// and the records.
constexpr std::size_t kSzlListId = 4;
constexpr std::size_t kSzlIndex = 6;
constexpr std::size_t kSzlRecordLength = 8;
constexpr std::size_t kSzlRecordCount = 10;
constexpr std::size_t kSzlRecords = 12;
// The operating state's mode byte (bzu-id) within a record.
constexpr std::size_t kModeInRecord = 3;

// Spoils a system status list the way that matters to a reader of the
// operating state's list: another list or index, a record length or count
// that is not the list's, a record cut short, or a record's mode byte any
// byte at all (a list that is still sound). Empty when the reply carries no
// first record.
std::string SpoilListFields(Bytes& frame, std::size_t item, std::size_t s7, std::mt19937& random) {
  const std::size_t records = item + kSzlRecords;
  if (records + kModeInRecord >= frame.size()) return "";
  std::ostringstream what;
  what << "system status list ";
  switch (Below(random, 6)) {
    case 0: {
      const std::size_t ids[] = {0x0011, 0x0124, 0x0024, 0x0000, 0x4424, Below(random, 65536)};
      const std::size_t id = ids[Below(random, std::size(ids))];
      PutWord(frame, item + kSzlListId, id);
      what << "id " << Hex(id);
      break;
    }
    case 1: {
      const std::size_t indexes[] = {0x0001, 0x0100, Below(random, 65536)};
      const std::size_t index = indexes[Below(random, std::size(indexes))];
      PutWord(frame, item + kSzlIndex, index);
      what << "index " << Hex(index);
      break;
    }
    case 2: {
      const std::size_t lengths[] = {0, 1 + Below(random, 19), 21, 40, Below(random, 65536)};
      const std::size_t length = lengths[Below(random, std::size(lengths))];
      PutWord(frame, item + kSzlRecordLength, length);
      what << "record length " << length;
      break;
    }
    case 3: {
      const std::size_t counts[] = {0, 2, Below(random, 65536)};
      const std::size_t count = counts[Below(random, std::size(counts))];
      PutWord(frame, item + kSzlRecordCount, count);
      what << "record count " << count;
      break;
    }
    case 4: {
      // The record cut, its length and every length around it saying so.
      const std::size_t kept = 1 + Below(random, std::min<std::size_t>(19, frame.size() - records));
      frame.resize(records + kept);
      PutWord(frame, item + kSzlRecordLength, kept);
      PutWord(frame, item + 2, kSzlRecords + kept - 4);
      if (s7 != 0) PutWord(frame, s7 + 8, frame.size() - item);
      FixTpktLength(frame);
      what << "record cut to " << kept << " bytes";
      break;
    }
    default:
      frame[records + kModeInRecord] = AnyByte(random);
      what << "mode byte made " << Hex(frame[records + kModeInRecord]);
      break;
  }
  return what.str();
}

// The ISO payload the client reassembles from the first reply it reads.
// Snap7 takes the COTP header of a data frame to be 3 bytes, whatever its
// length indicator says, so the payload is what follows them.
Bytes ClientPayload(const std::vector<Bytes>& frames) {
  Bytes payload;
  for (const Bytes& sent : frames) {
    if (sent.size() > kDataHeaderSize) {
      payload.insert(payload.end(), sent.begin() + static_cast<std::ptrdiff_t>(kDataHeaderSize),
                     sent.end());
    }
    if (sent.size() > 6 && (sent[6] & 0x80) != 0) break;
  }
  return payload;
}

// A client takes data only from an item of a read reply whose return code
// says success, and only from a reply whose S7 header makes it one: protocol
// id 32, PDU type 03 (ack-data). Any other reply carries no counters at all,
// whatever its bytes look like.
constexpr std::size_t kFunctionInPayload = 12;
constexpr std::size_t kItemCountInPayload = 13;
constexpr std::size_t kReturnCodeInPayload = 14;

bool IsReplyHeader(const Bytes& payload) {
  return payload.size() > 1 && payload[0] == 0x32 && payload[1] == 0x03;
}

std::string SentCounters(const Bytes& payload, const CounterWindow& window) {
  std::ostringstream what;
  const bool carriesCounters = IsReplyHeader(payload) && payload.size() > kReturnCodeInPayload &&
                               payload[kFunctionInPayload] == 0x04 &&
                               payload[kReturnCodeInPayload] == 0xFF;
  for (std::size_t i = 0; carriesCounters && i < window.Count; ++i) {
    const std::size_t at = kCountersInPayload + 2 * i;
    if (at + 1 >= payload.size()) break;
    what << " sent Z" << window.Start + i << '=' << (payload[at] << 8 | payload[at + 1]);
  }
  return what.str();
}

// "DB5.DBB4", "MB20", "IB0", "QB0" for a byte item of those areas; empty for
// any other item.
std::string ByteItemName(const RequestedItem& item) {
  constexpr unsigned char kByteTransport = 0x02;
  constexpr unsigned char kTimerTransport = 0x1D;
  const std::string start = std::to_string(item.Start);
  // Timers by number, a word each, as the sensor names them.
  if (item.TransportSize == kTimerTransport && item.Area == 0x1D) return "T" + start;
  if (item.TransportSize != kByteTransport) return "";
  switch (item.Area) {
    case 0x84:
      return "DB" + std::to_string(item.Block) + ".DBB" + start;
    case 0x83:
      return "MB" + start;
    case 0x81:
      return "IB" + start;
    case 0x82:
      return "QB" + start;
    default:
      return "";
  }
}

// The bytes each successful item of a multi-item read reply carries where a
// client reads them, as "sent DB5.DBB4=FFFE" or "sent T5=1234", for the byte
// and timer items asked: the
// length in bits for transport sizes 04 to 06, in bytes for 07 and 09, a
// fill byte after an odd item but the last. Items the client would refuse
// (any other transport size) carry nothing it shows.
std::string SentBytes(const Bytes& payload, const std::vector<RequestedItem>& requested) {
  static const char digits[] = "0123456789ABCDEF";
  std::ostringstream what;
  if (!IsReplyHeader(payload) || payload.size() <= kItemCountInPayload ||
      payload[kFunctionInPayload] != 0x04) {
    return "";
  }
  const std::size_t count = payload[kItemCountInPayload];
  std::size_t at = kReturnCodeInPayload;
  for (std::size_t i = 0; i < count && i < requested.size() && at + 4 <= payload.size(); ++i) {
    const unsigned char code = payload[at];
    const unsigned char transport = payload[at + 1];
    std::size_t length = static_cast<std::size_t>(payload[at + 2] << 8 | payload[at + 3]);
    if (transport >= 0x04 && transport <= 0x06) length /= 8;
    const bool bytesKnown =
        transport == 0x07 || transport == 0x09 || (transport >= 0x04 && transport <= 0x06);
    at += 4;
    if (code != 0xFF) continue;
    const std::string name = ByteItemName(requested[i]);
    if (bytesKnown && !name.empty()) {
      what << " sent " << name << '=';
      for (std::size_t b = at; b < at + length && b < payload.size(); ++b) {
        what << digits[payload[b] >> 4] << digits[payload[b] & 0x0F];
      }
    }
    at += length + (length % 2 == 1 && i + 1 < count ? 1 : 0);
  }
  return what.str();
}

}  // namespace

std::string StateListSent(const std::vector<Bytes>& frames) {
  // A client takes the parameters of a user data reply to follow its
  // 10-byte header and to be 12 bytes long, whatever the header says; the
  // last-unit flag is the parameters' tenth byte.
  constexpr std::size_t kLastUnit = 10 + 9;
  constexpr std::size_t kItem = 10 + 12;
  constexpr std::size_t kMode = kItem + kSzlRecords + kModeInRecord;
  const Bytes payload = ClientPayload(frames);
  if (payload.size() <= kMode) return "cut at " + std::to_string(payload.size()) + " bytes";
  const long claimed = static_cast<long>(WordAt(payload, kItem + 2)) - 8;
  char text[160];
  std::snprintf(text, sizeof text,
                "id=%04zX index=%04zX length=%zu records=%zu bytes=%ld carried=%zu mode=%02X "
                "more=%d",
                WordAt(payload, kItem + kSzlListId), WordAt(payload, kItem + kSzlIndex),
                WordAt(payload, kItem + kSzlRecordLength), WordAt(payload, kItem + kSzlRecordCount),
                claimed, payload.size() - (kItem + kSzlRecords), payload[kMode],
                payload[kLastUnit] != 0 ? 1 : 0);
  return text;
}

Mutation MutateReply(const Bytes& reply, std::mt19937& random,
                     const std::optional<CounterWindow>& window,
                     const std::vector<RequestedItem>& requested) {
  Mutation mutation;
  Bytes frame = reply;
  const std::size_t s7 = S7HeaderAt(frame);
  const std::optional<ReadReplyItem> item = SuccessfulReadReplyItem(frame);
  const std::optional<std::size_t> szlItem = SzlReplyItem(frame);
  // A plain record rather than an optional: GCC 12 at -O3 takes the
  // optional's vector for uninitialised on paths that never touch it.
  ReadReply parsed;
  const std::optional<ReadReply> parsedReply = ParseReadReply(frame);
  if (parsedReply) parsed = *parsedReply;
  const bool several = parsed.Items.size() >= 2;
  ReadReply* items = several ? &parsed : nullptr;
  // The item a change of one item spoils, and how it stands.
  const std::size_t nth = several ? Below(random, parsed.Items.size()) : 0;
  std::ostringstream what;
  switch (ChooseKind(random, szlItem.has_value(), item.has_value(), several)) {
    case kFlipBytes: {
      const std::size_t flips = 1 + Below(random, 4);
      what << "flipped";
      for (std::size_t i = 0; i < flips; ++i) {
        const std::size_t at = Below(random, frame.size());
        frame[at] ^= static_cast<unsigned char>(1 + Below(random, 255));
        what << " byte " << at;
      }
      break;
    }
    case kTpktLength: {
      const std::size_t length = NearOrWild(random, frame.size());
      PutWord(frame, 2, length);
      what << "TPKT length " << length << " for " << frame.size() << " bytes";
      break;
    }
    case kCotpHeader: {
      const std::size_t at = kTpktHeaderSize + Below(random, 3);
      if (at < frame.size()) frame[at] = AnyByte(random);
      what << "COTP byte " << at << " made " << Hex(at < frame.size() ? frame[at] : 0);
      break;
    }
    case kFragmentSplit: {
      const Bytes payload = IsoPayload(frame);
      if (payload.empty()) break;
      const std::vector<std::size_t> sizes = RandomSplit(random, payload.size());
      mutation.Frames = IsoFragments(payload, sizes);
      what << "split into fragments of";
      for (std::size_t size : sizes) what << ' ' << size;
      break;
    }
    case kS7Header: {
      if (s7 == 0) break;
      // Parameter length, data length, PDU reference, message type, error.
      const std::size_t fields[] = {6, 8, 4, 1, 10};
      const std::size_t field = fields[Below(random, 5)];
      if (field == 1) {
        frame[s7 + 1] = AnyByte(random);
      } else {
        PutWord(frame, s7 + field, NearOrWild(random, 0));
      }
      what << "S7 header field at " << field << " changed";
      break;
    }
    case kItemLength: {
      if (!item) break;
      const std::size_t length = NearOrWild(random, item->DataBytes * 8);
      PutWord(frame, item->Offset + 2, length);
      what << "item length " << length;
      break;
    }
    case kItemCount: {
      if (s7 == 0) break;
      frame[s7 + 13] = AnyByte(random);
      what << "item count " << static_cast<int>(frame[s7 + 13]);
      break;
    }
    case kItemHeader: {
      if (!item) break;
      frame[item->Offset + Below(random, 2)] = AnyByte(random);
      what << "item return code/transport size " << Hex(frame[item->Offset]) << '/'
           << Hex(frame[item->Offset + 1]);
      break;
    }
    case kNegotiatedPdu: {
      const std::size_t pdu = Below(random, 2) == 0 ? Below(random, 1024) : Below(random, 65536);
      if (!RewriteNegotiatedPdu(frame, static_cast<std::uint16_t>(pdu))) break;
      what << "negotiated PDU " << pdu;
      break;
    }
    case kTruncate: {
      const std::size_t size = Below(random, frame.size());
      frame.resize(size);
      const bool fixed = Below(random, 2) == 0;
      if (fixed) FixTpktLength(frame);
      what << "truncated to " << size << " bytes, TPKT length " << (fixed ? "fixed" : "kept");
      break;
    }
    case kDuplicate:
      mutation.Frames = {frame, frame};
      what << "sent twice";
      break;
    case kTrailingBytes: {
      const std::size_t extra = 1 + Below(random, 64);
      for (std::size_t i = 0; i < extra; ++i) frame.push_back(AnyByte(random));
      const bool fixed = Below(random, 2) == 0;
      if (fixed) FixTpktLength(frame);
      what << extra << " bytes appended, TPKT length " << (fixed ? "fixed" : "kept");
      break;
    }
    case kSzlDataLength: {
      if (!szlItem) break;
      // The list's data: no bytes, fewer than its own header, or more than
      // the reply carries.
      const std::size_t carried = frame.size() - (*szlItem + 4);
      const std::size_t lengths[] = {0, 1 + Below(random, 3), carried + 1 + Below(random, 2000),
                                     65535};
      const std::size_t length = lengths[Below(random, std::size(lengths))];
      PutWord(frame, *szlItem + 2, length);
      what << "system status list data length " << length << " for " << carried << " bytes";
      break;
    }
    case kStateList: {
      if (!szlItem) break;
      what << SpoilListFields(frame, *szlItem, s7, random);
      break;
    }
    case kSzlMoreFollows: {
      if (!MarkMoreToFollow(frame)) break;
      mutation.RepeatForSzl = frame;
      what << "system status list says more follows, on every later request too";
      break;
    }
    case kOverlongItem: {
      if (!item) break;
      const std::size_t asked = item->DataBytes;
      const std::size_t extras[] = {2, 2 + 2 * Below(random, 16), asked < 256 ? 256 - asked : 2, 1};
      const std::size_t extra = extras[Below(random, std::size(extras))];
      const Bytes more = AnyBytes(random, extra);
      const std::size_t end = item->Offset + 4 + asked;
      frame.insert(frame.begin() + static_cast<std::ptrdiff_t>(end), more.begin(), more.end());
      const std::size_t bytes = asked + extra;
      PutWord(frame, item->Offset + 2, LengthInBytes(item->TransportSize) ? bytes : bytes * 8);
      PutWord(frame, s7 + 8, WordAt(frame, s7 + 8) + extra);
      FixTpktLength(frame);
      what << "item of " << bytes << " bytes for " << asked << " asked";
      break;
    }
    case kItemReturnCode: {
      if (!item) break;
      // 0 is what a CPU never sends for an item; the others are its errors,
      // and one is any byte at all.
      const unsigned char codes[] = {0x00, 0x01, 0x03, 0x05, 0x06, 0x07, 0x0A, AnyByte(random)};
      unsigned char code = codes[Below(random, std::size(codes))];
      if (code == 0xFF) code = 0x00;
      frame[item->Offset] = code;
      what << "item return code " << Hex(code) << " with the data still there";
      break;
    }
    case kNegotiationShaped: {
      if (s7 == 0) break;
      frame = NegotiationReplyLike(frame);
      what << "answered as a setup communication with the same reference";
      break;
    }
    case kStrayBytes: {
      const std::size_t stray = kStraySizes[Below(random, std::size(kStraySizes))];
      // Zeros are no TPKT header, so a client that reads them gives up at
      // once and empties the socket; any bytes may claim a length.
      const bool zeros = Below(random, 2) == 0;
      mutation.Frames = {frame, zeros ? Bytes(stray, 0) : AnyBytes(random, stray)};
      mutation.SilentAfter = true;
      what << stray << (zeros ? " zero" : " stray") << " bytes after the reply, then silence";
      break;
    }
    case kUnfinishedFragments: {
      // A fragment without the end mark, then a header claiming more than
      // follows it; or the header alone, as a slow peer's cut reply.
      const bool fragment = Below(random, 2) == 0;
      const std::size_t fragmentBytes = Below(random, 2) == 0 ? 3584 : 1 + Below(random, 8000);
      const std::size_t following = kStraySizes[Below(random, std::size(kStraySizes))];
      const std::size_t claimed = following + 5 + Below(random, 4000);
      if (fragment) mutation.Frames.push_back(UnfinishedFragment(AnyBytes(random, fragmentBytes)));
      Bytes cut{0x03, 0x00, 0x00, 0x00, 0x02, kCotpData, 0x80};
      PutWord(cut, 2, claimed);
      const Bytes rest = AnyBytes(random, following - 3);
      cut.insert(cut.end(), rest.begin(), rest.end());
      mutation.Frames.push_back(cut);
      mutation.SilentAfter = true;
      if (fragment) what << "a fragment of " << fragmentBytes << " bytes without the end mark, ";
      what << "a header claiming " << claimed << " bytes with " << following
           << " following, then silence";
      break;
    }
    case kS7Identity: {
      if (s7 == 0) break;
      // Another protocol's id, or a PDU type that is no answer (a job, an
      // ack, user data, none at all) or any: the reply laid out as it was.
      const bool protocol = Below(random, 3) == 0;
      const unsigned char ids[] = {0x33, 0x00, 0x72, AnyByte(random)};
      const unsigned char types[] = {0x01, 0x02, 0x07, 0x00, 0x08, AnyByte(random)};
      const std::size_t field = protocol ? 0 : 1;
      unsigned char value =
          protocol ? ids[Below(random, std::size(ids))] : types[Below(random, std::size(types))];
      if (value == frame[s7 + field]) value ^= 0x40;
      frame[s7 + field] = value;
      what << "S7 " << (protocol ? "protocol id " : "PDU type ") << Hex(value);
      break;
    }
    case kItemsLength: {
      ReplyItem& spoilt = items->Items[nth];
      spoilt.Length = NearOrWild(random, spoilt.Length);
      WriteReadReply(frame, *items);
      what << "item " << nth + 1 << " of " << items->Items.size() << " length " << spoilt.Length;
      break;
    }
    case kItemsTransport: {
      // Bit, byte (bits counted), integer, real and octet string (bytes
      // counted), or any byte.
      const unsigned char sizes[] = {0x03, 0x04, 0x05, 0x07, 0x09, AnyByte(random)};
      ReplyItem& spoilt = items->Items[nth];
      spoilt.TransportSize = sizes[Below(random, std::size(sizes))];
      WriteReadReply(frame, *items);
      what << "item " << nth + 1 << " of " << items->Items.size() << " transport size "
           << Hex(spoilt.TransportSize);
      break;
    }
    case kItemsCode: {
      const unsigned char codes[] = {0x00, 0x05, 0x0A, 0xFF, AnyByte(random)};
      ReplyItem& spoilt = items->Items[nth];
      spoilt.Code = codes[Below(random, std::size(codes))];
      // A refusal with its data still there, or without as a CPU sends it;
      // a success where the CPU refused claims data it does not carry.
      const bool dropData = Below(random, 2) == 0;
      if (dropData && spoilt.Code != 0xFF) {
        spoilt.Data.clear();
        spoilt.Length = 0;
        spoilt.Pad = false;
      }
      WriteReadReply(frame, *items);
      what << "item " << nth + 1 << " of " << items->Items.size() << " return code "
           << Hex(spoilt.Code) << (dropData ? " without" : " with") << " its data";
      break;
    }
    case kItemsCount: {
      const std::size_t count = items->Items.size();
      std::size_t claimed = Below(random, 2) == 0   ? AnyByte(random)
                            : Below(random, 2) == 0 ? count + 1 + Below(random, 3)
                                                    : count - 1 - Below(random, count - 1);
      if (claimed == count) ++claimed;
      frame[items->ItemCountAt] = static_cast<unsigned char>(claimed);
      what << "item count " << claimed << " for " << count << " items";
      break;
    }
    case kItemsFillByte: {
      // Without a fill byte where one belongs, or with one where none does
      // (after an even item, or after the last).
      ReplyItem& spoilt = items->Items[nth];
      spoilt.Pad = !spoilt.Pad;
      WriteReadReply(frame, *items);
      what << "item " << nth + 1 << " of " << items->Items.size()
           << (spoilt.Pad ? " followed by a fill byte" : " without its fill byte");
      break;
    }
    case kKinds:
      break;
  }
  if (what.str().empty()) {
    // The change chosen does not apply to this reply: flip one byte instead.
    const std::size_t at = Below(random, frame.size());
    frame[at] ^= 0xFF;
    what << "flipped byte " << at;
  }
  if (mutation.Frames.empty()) mutation.Frames.push_back(frame);

  // Where the client looks for the counters and bytes: the reassembled ISO
  // payload of the first reply it reads, the same in every fragment split.
  if (window) what << SentCounters(ClientPayload(mutation.Frames), *window);
  if (!requested.empty()) what << SentBytes(ClientPayload(mutation.Frames), requested);
  mutation.Description = what.str();
  return mutation;
}

}  // namespace plcsim
