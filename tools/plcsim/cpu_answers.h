// What a CPU answers where it refuses a client or tells it who it is: the
// refusal of a connection to a TSAP it does not serve, of reads and writes
// with PUT/GET access off, of system status lists it does not keep, and the
// identity lists a setup assistant reads. Frames as in wire_frames.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire_frames.h"

namespace plcsim {

// A TSAP pair a connection may ask for; a Local of -1 takes any calling TSAP.
struct AcceptedTsap {
  int Local = -1;
  int Remote = 0;
};

// The TSAPs of a COTP connection request: calling (the client's own, the
// "local" TSAP of Cli_SetConnectionParams) and called (the PLC's, "remote").
struct ConnectTsaps {
  int Calling = -1;
  int Called = -1;
};
std::optional<ConnectTsaps> RequestedTsaps(const Bytes& frame);

bool TsapAccepted(const ConnectTsaps& asked, const std::vector<AcceptedTsap>& accepted);

// Why a transport entity refuses a connection request (ISO 8073).
enum class DisconnectReason : unsigned char {
  // No resources left at the TSAP asked for.
  kCongestionAtTsap = 0x01,
  // The TSAP asked for names nothing this station serves.
  kAddressUnknown = 0x03,
};

// The COTP disconnect request that refuses the connection request `request`.
Bytes DisconnectRequestFor(const Bytes& request, DisconnectReason reason);

// A remote TSAP of a PG connection: type 01 in its high byte.
bool IsPgTsap(int called);

// The S7 ack that refuses the job `request` as a whole: no parameters, no
// data, and `error` (class and code) in the header.
Bytes JobRefusal(const Bytes& request, std::uint16_t error);

// The client's userdata request for a system status list (SZL), first or next.
bool IsSzlReadRequest(const Bytes& frame);

// The list ID a system status list request asks for. Only a first part
// names it; a request for the next part, or any other frame, gives none.
std::optional<std::uint16_t> RequestedSzlId(const Bytes& frame);

// The list of the CPU's operating state, which Cli_GetPlcStatus reads.
inline constexpr std::uint16_t kOperatingStateList = 0x0424;

// The userdata reply a CPU sends for a system status list it does not keep.
Bytes SzlRefusal(const Bytes& request);

// How a hostile or broken device answers the system status lists.
enum class SzlFault {
  kNone,
  // The data item's length says 0, less than the list ID and index it holds.
  kEmpty,
  // The data item's length claims 1000 bytes more than the reply carries.
  kBeyond,
  // Every request, first or next, is answered with 2000 bytes of list that
  // say "more follows".
  kEndless,
  // The list ends 4 bytes after its header: too short for the order code and
  // the CPU's names, long enough for its operating state.
  kShort,
};

// Plays kEmpty, kBeyond or kShort on a reply that carries a system status
// list; false, leaving the frame alone, for any other frame.
bool SpoilSzlReply(Bytes& frame, SzlFault fault);

// The operating state's list (SZL 0x0424) spoilt one way, all else of the
// reply kept: it names another list or index, says another number of
// records or another record length than it carries, or its record is cut
// short, its lengths saying so.
struct StateListFault {
  enum Kind { kNone, kListId, kIndex, kRecords, kRecordLength, kCut };
  Kind Change = kNone;
  int Value = 0;
};

// A reply carrying the first part of the operating state's list.
bool IsStateListReply(const Bytes& frame);

// Plays the fault on a reply that carries the operating state's list; false,
// leaving the frame alone, for any other frame or kNone.
bool SpoilStateList(Bytes& frame, const StateListFault& fault);

// The kEndless answer to an SZL request.
Bytes EndlessSzlReply(const Bytes& request);

// The CPU's userdata reply to a system status list request, first part or
// next; the offset of its data item (return code, transport size, length16,
// then for a first part the list ID, index and list header).
std::optional<std::size_t> SzlReplyItem(const Bytes& frame);

// Makes an SZL reply say that more parts follow; false for any other frame.
bool MarkMoreToFollow(Bytes& frame);

// A setup communication reply (PDU length 240) carrying the PDU reference
// of `reply`: the answer to another job, as a confused peer might send it.
Bytes NegotiationReplyLike(const Bytes& reply);

// `reply` carrying the PDU reference of `request`, as its answer must.
Bytes AnswerTo(const Bytes& request, Bytes reply);

// The identity a CPU reports: order code (SZL 0x0011, module and basic
// hardware) and module type name (SZL 0x001C, also as the module's name).
struct CpuIdentity {
  std::string OrderCode;
  std::string ModuleTypeName;
};
inline constexpr std::size_t kOrderCodeSize = 20;
inline constexpr std::size_t kModuleTypeNameSize = 32;

// Writes the identity into a reply that carries SZL 0x0011 or 0x001C; false,
// leaving the frame alone, for any other frame.
bool RewriteIdentity(Bytes& frame, const CpuIdentity& identity);

}  // namespace plcsim
