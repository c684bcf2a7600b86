// Reading one reply from a port: in pieces, each of which answers as soon
// as bytes have arrived, so that the read ends when the reply is whole
// instead of waiting out the port's time-outs. The time-outs still end a
// read of a silent printer, or of a reply that stops half-way.
#pragma once

#include "portcom/reply_framing.h"

#include <platform/win32.h>

#include <cstdint>
#include <functional>

namespace trsm::portcom {

// The time-outs of one read, as the port's communication time-outs count
// them: `interval_ms` between two arrivals after the first, `total_ms` for
// the whole read; 0 means that one is not used, and with both 0 the read
// takes only what has already arrived.
struct ReadLimits {
  DWORD interval_ms = 0;
  DWORD total_ms = 0;
};

// Reads at most `size` bytes into `buffer`: waits up to `wait_ms` for the
// first bytes and answers what has arrived then (0 when none), or false
// when the device failed.
using ReadPiece = std::function<bool(uint8_t* buffer, DWORD size, DWORD wait_ms, DWORD* count)>;

// Reads until the buffer is full, the bytes are a whole reply to a request
// for the keys `expected` (none: the limits alone end it), or a limit passes.
// Answers the count read; false only when the first piece failed.
bool ReadReply(const ReadPiece& read_piece, uint8_t* buffer, DWORD size, ReadLimits limits,
               const ReplyKeys* expected, DWORD* count);

// The time-outs that make one read piece of a port: wait up to `wait_ms`
// for the first bytes, then answer with what has arrived. The write
// time-outs are kept from `port`.
COMMTIMEOUTS PieceTimeouts(const COMMTIMEOUTS& port, DWORD wait_ms);

}  // namespace trsm::portcom
