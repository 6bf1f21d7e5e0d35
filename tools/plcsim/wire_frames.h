// The S7 frames the proxy looks into, as they travel on ISO-on-TCP:
//
//   TPKT  03 00 len16            RFC 1006; len counts the whole frame.
//   COTP  li type ...            ISO 8073; li counts the COTP bytes after it.
//   S7    32 rosctr ...          Only in COTP data frames (type F0): a header
//                                of 10 bytes (job, userdata) or 12 bytes
//                                (ack, ack-data: two error bytes more), then
//                                the parameters, then the data.
//
// Every function takes one whole TPKT frame, as FrameAssembler hands it out,
// and answers false or leaves the frame alone when it is not what it looks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace plcsim {

using Bytes = std::vector<unsigned char>;

// Collects a byte stream and hands it out in whole TPKT frames.
class FrameAssembler {
 public:
  void Append(const unsigned char* data, std::size_t size);
  // Moves the next whole frame into `frame`; false while none is complete and
  // for good once the stream turned out not to be TPKT.
  bool Next(Bytes& frame);
  bool NotTpkt() const { return not_tpkt_; }

 private:
  Bytes pending_;
  bool not_tpkt_ = false;
};

// The COTP PDU types a client and a PLC exchange.
inline constexpr unsigned char kCotpConnectRequest = 0xE0;
inline constexpr unsigned char kCotpConnectConfirm = 0xD0;
inline constexpr unsigned char kCotpData = 0xF0;

// The COTP PDU type of the frame.
unsigned char CotpType(const Bytes& frame);

// The big-endian word at `offset` of the frame, and its writing.
std::size_t WordAt(const Bytes& frame, std::size_t offset);
void SetWordAt(Bytes& frame, std::size_t offset, std::size_t value);

// Where the parts of an S7 message lie within its frame.
struct S7Message {
  unsigned char Rosctr = 0;  // 1 job, 2 ack, 3 ack-data, 7 userdata
  std::size_t Header = 0;    // offset of the 32 that starts it in the frame
  std::size_t Params = 0;    // offset of the parameters in the frame
  std::size_t ParamLength = 0;
  std::size_t Data = 0;  // offset of the data in the frame
  std::size_t DataLength = 0;
};

// The S7 message of a COTP data frame; none when the frame carries none or its
// lengths do not fit the frame.
std::optional<S7Message> ParseS7(const Bytes& frame);

// The client's "setup communication" job, which proposes its PDU length.
bool IsSetupCommunicationRequest(const Bytes& frame);
// The client's "read var" job (function 04), the request of Cli_CTRead.
bool IsReadVarRequest(const Bytes& frame);
// The client's "write var" job (function 05), the request of Cli_CTWrite.
bool IsWriteVarRequest(const Bytes& frame);
// The client's userdata request for the CPU clock (group time, read clock).
bool IsClockReadRequest(const Bytes& frame);

// The bytes a "read var" job asks for in all its items together (parameters
// 04 count, then per item 12 0A 10 ts count16 db16 area address24); the
// elements of a transport size this does not know count 0 bytes.
std::size_t RequestedReadBytes(const Bytes& frame);

// The server's reply to a "read var" job, whatever its items say.
bool IsReadVarReply(const Bytes& frame);

// The server's reply to the "setup communication" job.
bool IsSetupCommunicationReply(const Bytes& frame);

// Sets the byte at `offset` of the S7 header (0 the protocol id, 1 the PDU
// type) to `value`, nothing else of the frame changed; false, leaving the
// frame alone, when it carries no S7 message.
bool SetS7HeaderByte(Bytes& frame, std::size_t offset, unsigned char value);

// Sets the PDU length of a "setup communication" reply (ack-data, function
// F0, parameters F0 00 jobs16 jobs16 pdu16) to `length`; false, leaving the
// frame alone, when it is no such reply.
bool RewriteNegotiatedPdu(Bytes& frame, std::uint16_t length);

// The single data item of a successful "read var" reply: ack-data, parameters
// 04 01, data FF ts len16 bytes... (return code FF is success; the length
// counts bytes or bits depending on the transport size ts).
struct ReadReplyItem {
  std::size_t Offset = 0;  // of the return code in the frame
  unsigned char TransportSize = 0;
  std::size_t DataBytes = 0;  // what the length field says, in bytes
};
std::optional<ReadReplyItem> SuccessfulReadReplyItem(const Bytes& frame);

// The data items of a "read var" reply as they travel: return code,
// transport size, the length field as it stands, the bytes (none for an item
// whose code is no success), and whether a fill byte follows them (after an
// odd item that is not the last).
struct ReplyItem {
  unsigned char Code = 0;
  unsigned char TransportSize = 0;
  std::size_t Length = 0;
  Bytes Data;
  bool Pad = false;
};
struct ReadReply {
  std::size_t ItemCountAt = 0;  // offset of the item count in the frame
  std::vector<ReplyItem> Items;
};
// None when the frame is no "read var" reply or its items do not fit it.
std::optional<ReadReply> ParseReadReply(const Bytes& frame);
// Puts the items in place of the frame's data, the S7 data length and the
// TPKT length saying so; the items' own fields are written as they are.
void WriteReadReply(Bytes& frame, const ReadReply& reply);

// The functions below change a "read var" reply of any number of items and
// answer false, leaving the frame alone, when it is no such reply or there is
// nothing to change. Unless said otherwise, they change every item whose
// code is success and keep every other length true.

// Cuts the reply after its first `bytes` data bytes: the item holding the
// cut is shortened, the items after it dropped (the item count still claims
// them). False when the reply holds no more.
bool ShortenReadReply(Bytes& frame, std::size_t bytes);

// Makes each item's length claim `extra` bytes more than it carries.
bool OverclaimReadItem(Bytes& frame, std::size_t extra);

// Makes each item carry `extra` bytes (0x5A each) more than it did.
bool LengthenReadItem(Bytes& frame, std::size_t extra);

// Makes each item carry `fewer` bytes less than it did (none if it had no
// more).
bool ShortenReadItems(Bytes& frame, std::size_t fewer);

// Makes the return code `code`, of every item or, with `nth` from 1, of that
// item alone; unless the code is success (FF) the item then carries no
// transport size and no data, as a CPU's refusal of an item.
bool SetReadItemCode(Bytes& frame, unsigned char code, std::size_t nth = 0);

// Makes each item's transport size `transportSize`, its length field kept.
bool SetReadItemTransport(Bytes& frame, unsigned char transportSize);

// Makes the reply's item count claim `delta` items more (less when negative)
// than it holds, its items kept.
bool ShiftReadItemCount(Bytes& frame, int delta);

// Takes every fill byte out, all lengths saying so; false when there is none.
bool DropFillBytes(Bytes& frame);

// The items of a "read var" job: area (84 DB, 83 M, 81 I, 82 Q, 1C
// counters, 1D timers), data block, first byte (counter or timer number; bit
// address for a bit), transport size and amount; empty for any other frame.
struct RequestedItem {
  unsigned char Area = 0;
  std::size_t Block = 0;
  std::size_t Start = 0;
  unsigned char TransportSize = 0;
  std::size_t Amount = 0;
};
std::vector<RequestedItem> RequestedItems(const Bytes& frame);

// An answer shaped as the reply to the "setup communication" job (ack-data,
// function F0, PDU 480) but carrying the PDU reference of `request`.
Bytes SetupCommunicationReplyFor(const Bytes& request);

// The counters a "read var" job of one counter item asks for: the first
// counter's number and how many.
struct CounterWindow {
  std::size_t Start = 0;
  std::size_t Count = 0;
};
std::optional<CounterWindow> RequestedCounters(const Bytes& frame);

// The ISO payload of a COTP data frame, the bytes after its TPKT and COTP
// headers; empty for any other frame.
Bytes IsoPayload(const Bytes& frame);

// `payload` as COTP data frames of the given payload sizes, which add up to
// its size; only the last frame carries the end-of-transport mark.
std::vector<Bytes> IsoFragments(const Bytes& payload, const std::vector<std::size_t>& sizes);

// `total` bytes in `parts` sizes differing by at most one, none empty unless
// `total` is smaller than `parts` (then `total` sizes of one byte).
std::vector<std::size_t> EvenSplit(std::size_t total, std::size_t parts);

// Makes the TPKT header claim `extra` bytes more than the frame has.
void OverstateTpktLength(Bytes& frame, std::size_t extra);

}  // namespace plcsim
