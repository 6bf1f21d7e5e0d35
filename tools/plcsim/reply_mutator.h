// The hostile PLC of the fuzz run: one reply per connection is changed the
// way a broken or malicious peer might, and the change is said aloud so that
// a failing run can be understood and replayed from its seed.
#pragma once

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "wire_frames.h"

namespace plcsim {

// What became of one reply: the frames sent in its place, in order, and a
// description of the change.
struct Mutation {
  std::vector<Bytes> Frames;
  std::string Description;
  // After these frames the link stays open and answers nothing more.
  bool SilentAfter = false;
  // Every later system status list request on the link gets this reply
  // again, so the list never ends.
  Bytes RepeatForSzl;
};

// Changes `reply` in one way chosen by `random`. `window`, for the reply to a
// counter read, lets the description name the counter values the changed
// reply carries where the client looks for them; `requested`, the items of
// the read it answers, the bytes each byte item carries ("sent DB5.DBB4=FFFE").
Mutation MutateReply(const Bytes& reply, std::mt19937& random,
                     const std::optional<CounterWindow>& window,
                     const std::vector<RequestedItem>& requested = {});

// The operating state's list as a client reads it from the first reply in
// `frames`, at the places it takes each field from: "id=0424 index=0000
// length=20 records=1 bytes=20 carried=20 mode=08 more=0" (the record
// bytes the list's length claims and those the reply carries after the list
// header, the first record's mode byte, whether more parts follow), or "cut
// at N bytes" for a reply that ends before the mode byte.
std::string StateListSent(const std::vector<Bytes>& frames);

}  // namespace plcsim
