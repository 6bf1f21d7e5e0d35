#include "reply_mutator.h"

#include <algorithm>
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
  kKinds
};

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

std::string Hex(std::size_t value) {
  std::ostringstream text;
  text << "0x" << std::hex << value;
  return text.str();
}

}  // namespace

Mutation MutateReply(const Bytes& reply, std::mt19937& random,
                     const std::optional<CounterWindow>& window) {
  Mutation mutation;
  Bytes frame = reply;
  const std::size_t s7 = S7HeaderAt(frame);
  const std::optional<ReadReplyItem> item = SuccessfulReadReplyItem(frame);
  std::ostringstream what;
  switch (static_cast<Kind>(Below(random, kKinds))) {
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

  // Where the client looks for the counters: the reassembled ISO payload of
  // the first reply it reads, the same in every fragment split. Snap7 takes
  // the COTP header of a data frame to be 3 bytes, whatever its length
  // indicator says, so the payload is what follows them.
  if (window) {
    Bytes payload;
    for (const Bytes& sent : mutation.Frames) {
      if (sent.size() > kDataHeaderSize) {
        payload.insert(payload.end(), sent.begin() + static_cast<std::ptrdiff_t>(kDataHeaderSize),
                       sent.end());
      }
      if (sent.size() > 6 && (sent[6] & 0x80) != 0) break;
    }
    for (std::size_t i = 0; i < window->Count; ++i) {
      const std::size_t at = kCountersInPayload + 2 * i;
      if (at + 1 >= payload.size()) break;
      what << " sent Z" << window->Start + i << '=' << (payload[at] << 8 | payload[at + 1]);
    }
  }
  mutation.Description = what.str();
  return mutation;
}

}  // namespace plcsim
