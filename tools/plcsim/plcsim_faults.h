// The fault switches of the simulated PLC. The simulator parses them and the
// tests pass them, both through these names, so a renamed switch breaks the
// build instead of silently testing a healthy PLC.
#pragma once

namespace plcsim {

// Every counter read is answered with an error item, so the client's read
// call returns an error code although the link stays up.
inline constexpr char kFailRead[] = "--fail-read";

// Every connection is accepted and then cut without an answer to the
// client's connection request, so the client's connect fails.
inline constexpr char kRefuse[] = "--refuse";

// Only the first connection is cut like that; later ones are served, so a
// client that retries its connect succeeds on the second attempt.
inline constexpr char kRefuseFirst[] = "--refuse-first";

// Takes a number of milliseconds: every counter read is answered that late.
inline constexpr char kDelayMs[] = "--delay-ms";

// The link is cut when the client asks for the PLC clock, so the clock read
// fails at ISO/TCP level while the reads before it work.
inline constexpr char kDropOnClock[] = "--drop-on-clock";

// A cut link leaves the Snap7 client waiting until its receive timeout (3 s
// unless the client sets p_i32_RecvTimeout); it then reports
// errIsoRecvPacket | ETIMEDOUT, "ISO : An error occurred during recv TCP :
// Connection timed out". The cut comes only once the client waits, so this is
// the outcome every time, not a race with a "connection reset".

}  // namespace plcsim
