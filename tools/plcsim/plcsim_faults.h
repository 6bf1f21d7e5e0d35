// The fault switches of the simulated PLC. The simulator parses them and the
// tests pass them, both through these names, so a renamed switch breaks the
// build instead of silently testing a healthy PLC.
#pragma once

namespace plcsim {

// Every read of counters, data blocks, markers, inputs or outputs is
// answered with an error item (0A, object does not exist), so the client's
// read call returns 0x00C00000 "CPU : Item not available" although the link
// stays up; Cli_ReadMultiVars returns 0 and that code in every item's Result.
inline constexpr char kFailRead[] = "--fail-read";

// Every connection is accepted and then cut without an answer to the
// client's connection request, so the client's connect fails.
inline constexpr char kRefuse[] = "--refuse";

// Only the first connection that sends a request is cut like that; later
// ones are served, so a client that retries its connect succeeds on the
// second attempt. A bare TCP connect that leaves without a word (a test of
// the port) does not count.
inline constexpr char kRefuseFirst[] = "--refuse-first";

// Takes a number of milliseconds: every read request, of counters or of
// memory, is answered that late, once for all the items it asks for.
inline constexpr char kDelayMs[] = "--delay-ms";

// Takes ADDRESS=VALUE, e.g. DB5.DBW4=-2, MD20=21.5, IW64=0x1234, M1.3=1: the
// CPU's memory holds that value, high byte first. The same tokens stand on
// the command line and in the --values file beside counter tokens.
inline constexpr char kSet[] = "--set";

// Takes N:SIZE: data block N exists with at least SIZE bytes of zeros.
inline constexpr char kDb[] = "--db";

// The link is cut when the client asks for the PLC clock, so the clock read
// fails at ISO/TCP level while the reads before it work.
inline constexpr char kDropOnClock[] = "--drop-on-clock";

// The clock's reply carries zeros for its date and time (month 0, day 0),
// as a CPU or gateway with no clock set may send: Cli_GetPlcDateTime returns
// 0 with a date no calendar has.
inline constexpr char kClockUnset[] = "--clock-unset";

// The switches below play a hostile or broken PLC at the protocol level, in
// the proxy in front of the server. What the Snap7 client (Snap7 1.3.0 as
// the node-snap7 1.0.9 package ships it, default RecvTimeout of 3 s) then
// sees is given as code and Cli_ErrorText, measured on loopback. "Read K"
// counts the counter read requests of one connection from 1, so a window
// that Cli_CTRead reads in slices of one PDU each has its slices numbered
// 1, 2, ... (Snap7 advances each slice's start by 2 per counter read, so
// slice 2 of a window from S starts at S + 2 * (counters of slice 1).)

// Takes N 0..65535: the PDU length in the reply to the client's "setup
// communication" is made N: Cli_ConnectTo returns 0 at once and
// Cli_GetPduLength reports N as negotiated, while the server behind still
// works with 480. Cli_CTRead then slices a window into reads of
// (N - 18) / 2 counters, computed in size_t: with N 18 or 19 that is 0, and
// Cli_CTRead never returns (it keeps asking for 0 counters, about 900 reads
// a second); with N under 18 it asks for 65527..65535 counters, which plcsim
// answers by cutting the link (the Snap7 server would crash on it), so the
// client sees 0x000A006E after 3 s; N 20 gives one counter per read, 240
// gives 111, 480 gives 231.
inline constexpr char kNegotiatePdu[] = "--negotiate-pdu";

// Takes K:C (C 0..65535): the reply to read K carries only the first C of
// the counters asked for (C 0 leaves an empty data item: return code FF,
// transport size 09, length 0), all its lengths saying so; a reply that is
// no successful one-item answer or holds no more than C counters is left
// alone. Before our correction of Snap7, Cli_CTRead returned 0 and wrote
// only 2*C bytes for that slice, the rest of the caller's buffer keeping
// what it held; now it returns 0x00030000 "ISO : Bad PDU format" at once
// and writes nothing of that slice (earlier slices of the window stand).
inline constexpr char kShortReply[] = "--short-reply";

// Every connection is accepted and then never answered nor closed by plcsim
// (until it stops). Cli_ConnectTo returns 0x000A006E "ISO : An error occurred
// during recv TCP : Connection timed out" after 3 s (its RecvTimeout,
// waiting for the ISO connection confirm); so does every further attempt.
inline constexpr char kSilent[] = "--silent";

// The ISO connection and the PDU negotiation are relayed, so Cli_ConnectTo
// returns 0 at once; every later request (the clock, the counter reads) goes
// unanswered on a link that stays open. Each such call returns 0x000A006E
// "ISO : An error occurred during recv TCP : Connection timed out" after 3 s.
inline constexpr char kSilentAfterConnect[] = "--silent-after-connect";

// Every request, first of all the ISO connection request, is answered with
// the 26 bytes "garbage, not TPKT/ISO/S7\r\n", which are no TPKT frame: read
// as a TPKT header they claim 0x7262 bytes, read as a data frame header
// their COTP type is 'g'. Cli_ConnectTo returns 0x00030000 "ISO : Bad PDU
// format" at once (~10 ms).
inline constexpr char kGarbage[] = "--garbage";

// Like kGarbage but after the ISO connection and the PDU negotiation, which
// are relayed: Cli_ConnectTo returns 0, and every later call (clock, counter
// read) returns 0x00030000 "ISO : Bad PDU format" at once, writing nothing.
inline constexpr char kGarbageAfterConnect[] = "--garbage-after-connect";

// The ISO connection confirm is relayed; when the "setup communication"
// request arrives, the link is cut as described at the end of this file.
// Cli_ConnectTo returns 0x000A006E "ISO : An error occurred during recv TCP :
// Connection timed out" after 3 s.
inline constexpr char kCloseAfterIso[] = "--close-after-iso";

// Takes K: the TPKT header of the reply to read K claims 16 bytes more than
// the frame has, and those never come. Cli_CTRead returns 0x000A006E "ISO :
// An error occurred during recv TCP : Connection timed out" after 3 s,
// writing nothing; it then drains the socket, so the next read on the same
// connection works again.
inline constexpr char kWrongLength[] = "--wrong-length";

// Every read reply's data item claims 16 bytes more than it carries, while
// the S7 and TPKT lengths tell the truth. Before our correction of Snap7 it
// copied the claimed bytes from whatever its buffer held (for a read of 1
// counter: the counter, then 0x1C00, area and address byte of its own
// request); now Cli_CTRead returns 0x00030000 "ISO : Bad PDU format" at once
// and writes nothing.
inline constexpr char kItemOverclaim[] = "--item-overclaim";

// Takes N 1..64: every S7 reply (COTP data frame) is sent as N well-formed ISO
// data fragments of near-equal size, only the last one marked end of
// transport; a reply shorter than N bytes is sent in as many fragments as it
// has bytes. Snap7 reassembles them: Cli_CTRead reads every counter right.
// Before our correction of its reassembly, three or more fragments put the
// later ones at the wrong place (counters read 0 or another counter's value)
// or past its buffer.
inline constexpr char kFragments[] = "--fragments";

// Every read reply is sent twice. The copy answers the next request of the
// link, whose PDU reference it does not carry: Cli_CTRead of that next
// request returns 0x00030000 "ISO : Bad PDU format" (before our correction
// of Snap7 it returned 0 with the earlier read's counters).
inline constexpr char kDuplicateReply[] = "--duplicate-reply";

// Takes a list of ISO payload sizes, comma-separated, "S*N" for N fragments
// of S bytes, together at most 4096 (the client's payload buffer): the reply
// to the clock request is sent as these fragments, the true reply first and
// the byte 0x41 after it, and the link then goes silent until it is cut as
// described at the end of this file. "2000,100,37" and "1163,0*59,2933" are
// the replies that overran Snap7's buffer before our correction of its
// reassembly (SIGSEGV and a corrupted heap); now the clock read succeeds and
// the next request times out.
inline constexpr char kClockFragments[] = "--clock-fragments";

// Takes a seed 0..999999999: on every connection one reply, chosen from the
// seed and the connection's number, is changed the way a hostile or broken
// PLC might (byte flips, TPKT and COTP lengths, fragment splits, S7 header
// and item lengths, item counts, the negotiated PDU, truncation, a
// duplicate, trailing bytes, identity lists whose data length is 0, short of
// their header or beyond the reply, or which never end, read items longer
// than asked or with a return code other than success, a negotiation reply
// in a read's place, stray bytes or an unfinished fragment and a header
// claiming more than follows, then silence on an open link; in a read reply
// of several items one item's length, transport size or return code, the
// item count, or a fill byte missing or where none belongs; the S7 header's
// protocol id or PDU type). Each change is reported on standard error, with
// the counter values a changed read reply carries where the client takes
// them from, as "plcsim: mutate: ... sent Z<k>=<v> ..." (none for a reply
// whose header is no ack-data of protocol 32: its bytes are no data).
inline constexpr char kMutate[] = "--mutate";

// The link is cut when the first counter read request arrives, as described
// at the end of this file, so Cli_CTRead returns 0x000A006E "ISO : An error
// occurred during recv TCP : Connection timed out" after 3 s while the
// connect and the clock before it work. Later calls on that connection
// return 0x000A0068 "ISO : An error occurred during recv TCP : Connection
// reset by peer" at once.
inline constexpr char kDropOnRead[] = "--drop-on-read";

// Takes N 0..60000 milliseconds: every reply, the ISO connection confirm
// included, is handed to the client one byte at a time, N ms apart. The
// Snap7 client's 3 s RecvTimeout holds for each piece it reads, not for a
// fragment nor for the whole exchange: the connection confirm's 4-byte TPKT
// header, then its other 18 bytes; for each S7 reply its 7-byte TPKT+COTP
// header, then its S7 part (20 bytes for the PDU negotiation, 18 + 2 per
// counter for a counter read). A piece of P bytes thus fails once about
// P*N ms reach 3 s: at 140 ms Cli_ConnectTo returns 0 after 6.6 s and a read
// of 1 counter 0 after 3.6 s; at 160 ms Cli_ConnectTo fails after 7.3 s and
// at 200 ms after 3.6 s; at 120 ms a read of 5 counters fails after 3.7 s.
// Each failure is 0x000A006E "ISO : An error occurred during recv TCP :
// Connection timed out"; the rest of that reply keeps dripping in, so the
// next call on the link reads its middle as a header and returns 0x00030000
// "ISO : Bad PDU format".
inline constexpr char kDripMs[] = "--drip-ms";

// Takes N 1..1000: every successful read reply's data item carries N bytes
// (0x5A) more than asked, the item, S7 and TPKT lengths all saying so. Before
// our correction of Snap7, Cli_CTRead copied them all into the caller's
// buffer; now it returns 0x00030000 "ISO : Bad PDU format" at once and
// writes nothing.
inline constexpr char kItemOverlong[] = "--item-overlong";

// Takes HH, two hex digits: every successful read reply's item return code
// is made HH and its data dropped, as a CPU answers an item it refuses. With 00, which Snap7 maps
// to no error, Cli_CTRead returned 0 having written nothing before our correction; now every code
// but FF returns an error, 00 0x00030000 "ISO : Bad PDU format". HH:N (N
// 1..20) changes item N of a multi-item reply alone: Cli_ReadMultiVars gives
// that item the code's error and the others their data.
inline constexpr char kItemCode[] = "--item-code";

// The switches below spoil what only a reply of several items can get
// wrong (and each item of a one-item reply too). Before our correction of
// Snap7, Cli_ReadMultiVars copied what they claim; now the call returns
// 0x00030000 "ISO : Bad PDU format" at once, every item's result says so and
// no buffer is written.
// Takes N 1..1000: every successful item carries N bytes less than asked,
// its length, the S7 and TPKT lengths saying so.
inline constexpr char kItemShort[] = "--item-short";
// Takes HH, two hex digits: every successful item's transport size is made
// HH, its length field kept, so its length is read in bits where it counts
// bytes or the other way round, or a bit answers bytes.
inline constexpr char kItemTransport[] = "--item-transport";
// Every item of odd length is sent without the fill byte that must follow
// it (except after the last), the lengths saying so: the items after it
// start a byte early.
inline constexpr char kNoPad[] = "--no-pad";
// Takes N, -20..-1 or 1..255: every read reply claims N items more (fewer)
// than it holds and than were asked.
inline constexpr char kItemCountOff[] = "--item-count-off";

// Takes HH, two hex digits: the PDU type (ROSCTR, byte 1 of the S7 header)
// of every read reply, of counters and of values alike, is made HH, all else
// of the reply kept: a job (01), an ack (02), user data (07) or none (00)
// laid out as the read's ack-data (03), with its PDU reference. Before our
// correction of Snap7, Cli_CTRead and Cli_ReadMultiVars returned 0 with the
// bytes it carried for each of those; now every type but 03 fails the call
// with 0x00030000 "ISO : Bad PDU format" at once, writing nothing (and
// every item's result says so). HH:clock, HH:szl and HH:setup change the
// clock's replies, the system status lists' (SZL) or the setup
// communication's instead: any type but 07 fails Cli_GetPlcDateTime and
// Cli_ReadSZL (Cli_GetOrderCode, Cli_GetCpuInfo, Cli_GetPlcStatus), any but
// 03 Cli_ConnectTo, the same way; before, they took the bytes as the reply.
inline constexpr char kReplyPduType[] = "--reply-pdu-type";
// Takes HH or HH:clock, HH:szl, HH:setup as kReplyPduType: the protocol id
// (byte 0 of the S7 header, 32 for S7) of those replies is made HH, all else
// kept. Snap7 never looked at it: before our correction the calls returned 0
// with the bytes as with 32; now any id but 32 fails them as above.
inline constexpr char kReplyProtocolId[] = "--reply-protocol-id";

// After the ready line, one line on standard output per read request the
// proxy relays, at once: "read <n> items: DB5.DBB0 12, MB20 2, Z10 8", each
// item as its first element in the sensor's notation (DBn.DBBb, MBb, IBb,
// QBb, Zn, Tn) and its amount, so a test can count and check requests.
inline constexpr char kLogReads[] = "--log-reads";

// Every counter read is answered with a reply shaped as the one to the setup
// communication (function F0, PDU 480) that carries the read's PDU
// reference. Snap7 took it for an item with code 00 (0 and nothing written);
// now Cli_CTRead returns 0x00030000 "ISO : Bad PDU format" at once.
inline constexpr char kSetupReplyToReads[] = "--setup-reply-to-reads";

// The three switches below end the first read reply of each link with bytes
// the client never asks for; the link then answers nothing and stays open.
// Snap7 empties the socket of such bytes when it disconnects and after a
// failed receive; it used to read them in 512-byte blocks for as long as
// each came back full, so 512, 1024, ... left bytes held it for good. Now it
// reads only what is pending and returns.
// Takes N 1..65535: N zero bytes follow a good first read reply.
// Cli_CTRead returns 0 with the counters; Cli_Disconnect returns at once.
inline constexpr char kStrayBytes[] = "--stray-bytes";
// The first read is answered with the reply's first bytes padded to 3584 in a
// fragment without the end mark, then a TPKT header claiming 1000 bytes and
// 512 bytes: the fragment does not fit the client's 4 KiB buffer.
// Cli_CTRead returns 0x00080000 "ISO : The sum of fragments data exceded
// maximum packet size" at once.
inline constexpr char kOverflowingFragment[] = "--overflowing-fragment";
// The first read reply is a TPKT header claiming 1000 bytes and 512 bytes:
// Cli_CTRead waits its receive timeout for the rest and returns 0x000A006E
// "ISO : An error occurred during recv TCP : Connection timed out" after 3 s.
inline constexpr char kCutShortReply[] = "--cut-short-reply";

// Takes empty, beyond, endless or short: how every system status list
// (SZL) is answered, the identity lists Cli_GetOrderCode (0x0011),
// Cli_GetCpuInfo (0x001C) and Cli_GetPlcStatus (0x0424) read. empty: the
// data item's length says 0 (Snap7 copied a length of -4); beyond: it claims
// 1000 bytes the reply lacks (Snap7 copied stale bytes); endless: 2000 bytes
// a slice, always "more follows" (Snap7 wrote past its 64 KiB list buffer);
// short: the list ends 4 bytes after its header (Snap7 read the order code
// and the CPU's names from stale bytes). Now each of those calls returns
// 0x00030000 "ISO : Bad PDU format" at once, except Cli_GetPlcStatus with
// short, which reads the state from the 4 bytes (the sensor, which reads
// the list itself, refuses a list shorter than its records).
inline constexpr char kHostileSzl[] = "--hostile-szl";

// Takes KIND:N: the reply to the operating state's list (SZL 0x0424, index
// 0: one record of 20 bytes whose fourth, the mode byte, Cli_GetPlcStatus
// reads) is spoilt one way, all else of it kept, the mode byte included:
// id:HHHH names list HHHH (e.g. 0011 or 0124) and index:HHHH index HHHH in
// its place (Snap7 took either as the list asked for; now Cli_ReadSZL and
// Cli_GetPlcStatus return 0x00030000 "ISO : Bad PDU format" at once);
// records:N says N records (0: none) and record-length:N records of N bytes
// (0: of no length), neither true (Cli_ReadSZL returns them as sent, and
// Cli_GetPlcStatus reads its byte all the same); cut:N (1..19) ends the
// record after N bytes, its length and every length around it saying so
// (Cli_ReadSZL returns it; Cli_GetPlcStatus reads the byte from N >= 4).
inline constexpr char kStateList[] = "--state-list";

// The switches below play a CPU that refuses a client or tells it who it
// is, for a setup assistant to explain. Without them plcsim is the Snap7
// server's S7-300 in RUN that accepts any TSAP: Cli_GetOrderCode gives
// "6ES7 315-2EH14-0AB0 " (blank-padded) and V32.9.9 (Snap7 takes the
// version from the last record, the boot loader's), Cli_GetCpuInfo module
// type name and module name "CPU 315-2 PN/DP", serial "S C-C2UR28922012",
// AS name "SNAP7-SERVER", and Cli_GetPlcStatus S7CpuStatusRun (8). Outcomes
// as above, measured the same way.

// Takes LIST, comma-separated TSAPs of 4 hex digits: REMOTE (e.g. 0102, a PG
// connection to rack 0 slot 2; 0200 for a LOGO!) or LOCAL/REMOTE (e.g.
// 0100/0200), where the calling TSAP must match too. Cli_ConnectTo uses
// local TSAP 0100 and remote (connection type << 8) + rack * 0x20 + slot.
// A connection request for any other TSAP is answered with a COTP
// disconnect request (reason 03, address unknown) and the link is closed:
// Cli_ConnectTo and Cli_Connect return 0x00030000 "ISO : Bad PDU format"
// within 2 ms, every attempt (the client checks the reply for a connection
// confirm, nothing else).
inline constexpr char kAcceptTsap[] = "--accept-tsap";

// A CPU whose one connection for a programming device is in use, as by an
// engineer's laptop online with an S7-300/400: a connection request for a
// remote TSAP of type 01 (PG, 01xx) is refused with a COTP disconnect
// request (reason 01, congestion at the TSAP) and the link is closed, while
// 02xx (OP) and 03xx (S7 Basic) connect. Cli_ConnectTo as PG returns
// 0x00030000 "ISO : Bad PDU format" within 2 ms, every attempt, as for a
// TSAP not served (kAcceptTsap); the two refusals combine.
inline constexpr char kPgTaken[] = "--pg-taken";

// After the ready line, one line on standard output per connection request,
// at once: "connect 0100/0202" (calling/called TSAP, the client's local and
// remote, 4 hex digits each; ---- for one the request lacks), followed by
// " refused" where the CPU refuses it, so a test can see which type a client
// connected as.
inline constexpr char kLogConnects[] = "--log-connects";

// Counter reads are answered with the item code 0A, object does not exist,
// as by a CPU without counters such as an S7-1200: Cli_CTRead returns
// 0x00C00000 "CPU : Item not available" at once and writes nothing, as with
// kFailRead; the link stays up, the connect and the clock work.
inline constexpr char kNoCounterArea[] = "--no-counter-area";

// Timer reads are answered as counter reads are with kNoCounterArea: the
// item code 0A, object does not exist, as by an S7-1200, whose IEC timers
// live in data blocks.
inline constexpr char kNoTimerArea[] = "--no-timer-area";

// Read and write jobs are refused as by an S7-1200/1500 with PUT/GET access
// off: an ack of only the S7 header, error class 81 code 04, no item.
// Snap7's area read does not look at the header's error and takes the item
// code from where the item would be, a byte of its own request (0x10), so
// Cli_CTRead returns 0x02300000 "CLI : function refused by CPU (Unknown
// error)" at once and writes nothing; its area write does look: Cli_CTWrite
// returns 0x01400000 "CPU : Function not available". The clock read and
// the system status lists (order code, CPU info, status) still answer, as
// the setting governs PUT and GET only.
inline constexpr char kPutGetOff[] = "--put-get-off";

// Takes "ORDER CODE;MODULE TYPE NAME" (at most 20 and 32 characters), e.g.
// "6ES7 214-1AG40-0XB0;CPU 1214C DC/DC/DC": the server's SZL 0x0011 answer
// gets the order code in its module and basic hardware records, so
// Cli_GetOrderCode returns it blank-padded to 20 (the version stays
// V32.9.9), and its SZL 0x001C answer the name as module type name (32
// characters) and module name (cut to 24), which Cli_GetCpuInfo returns.
inline constexpr char kIdentity[] = "--identity";

// Every system status list (SZL) request is refused as a CPU refuses a list
// it does not keep (userdata error D401, item code 0A), as from a LOGO!,
// which keeps none: Cli_GetOrderCode, Cli_GetCpuInfo and Cli_GetPlcStatus
// return 0x00C00000 "CPU : Item not available" at once; Cli_GetCpuInfo
// zeroes its record, Cli_GetPlcStatus reports status 0 and Cli_GetOrderCode
// leaves its record as it was. Reads and the clock still work.
inline constexpr char kNoIdentity[] = "--no-identity";

// Every system status list (SZL) request goes unanswered on a link that
// stays open, as from a device that drops what it does not know: the order
// code, CPU info and status requests each return 0x000A006E "ISO : An error
// occurred during recv TCP : Connection timed out" after the receive timeout.
// Reads and the clock on other links still work.
inline constexpr char kDropIdentity[] = "--drop-identity";

// Takes s7-1200: the CPU is a CPU 1214C DC/DC/DC in RUN, as kNoCounterArea,
// kNoTimerArea, kSlot 1 and kIdentity "6ES7 214-1AG40-0XB0;CPU 1214C
// DC/DC/DC" together make it; a later one of those switches changes that
// part.
inline constexpr char kCpu[] = "--cpu";

// Takes N: data block N has optimized access, as a block created in TIA
// Portal has by default, and refuses every absolute read with item code 05,
// address out of range, whether or not it was given contents: Cli_DBRead
// returns 0x00900000 "CPU : Address out of range". A read past the end of
// an area or block that exists gets the same code; a read of a block that
// does not exist 0x00C00000 "CPU : Item not available" (item code 0A).
inline constexpr char kOptimizedDb[] = "--optimized-db";

// Takes N 0..31: the CPU sits in slot N of rack 0; connection requests by
// rack and slot (remote TSAP 01, 02 or 03 and rack 0 slot N) to any other
// place are refused as with kAcceptTsap.
inline constexpr char kSlot[] = "--slot";

// Takes run, stop, unknown, startup, hold, defect, or HH, two hex digits: the
// operating mode the CPU reports through SZL 0x0424 as the mode byte
// (bzu-id) 08, 04, 00, 05, 0A, 0D or HH, bits 0 to 3 the mode, bits 4 to 7
// the one before. Cli_GetPlcStatus returns it with code 0 as S7CpuStatusRun
// (8) for 08, S7CpuStatusUnknown (0) for 00 and S7CpuStatusStop (4) for any
// other byte. In every mode it still serves reads and its clock, as a CPU in
// STOP does.
inline constexpr char kRunState[] = "--run-state";

// The request for the operating state's list (SZL ID 0x0424) is refused as
// a CPU refuses a list it does not keep (userdata error D401, item code
// 0A): Cli_GetPlcStatus returns 0x00C00000 "CPU : Item not available" at
// once and reports status 0. Every other list still answers, the identity
// lists 0x0011 and 0x001C of Cli_GetOrderCode and Cli_GetCpuInfo among
// them, and so do reads and the clock.
inline constexpr char kNoStateList[] = "--no-state-list";

// A cut link leaves the Snap7 client waiting until its receive timeout (3 s
// unless the client sets p_i32_RecvTimeout); it then reports
// errIsoRecvPacket | ETIMEDOUT, "ISO : An error occurred during recv TCP :
// Connection timed out". The cut comes only once the client waits, so this is
// the outcome every time, not a race with a "connection reset".

}  // namespace plcsim
