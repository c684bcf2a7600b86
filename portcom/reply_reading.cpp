// A reply read as a series of short reads that each end on the first bytes
// to arrive; after each, the framing says whether the reply is whole.
#include "portcom/reply_reading.h"

#include "portcom/reply_framing.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>

namespace trsm::portcom {
namespace {

using Clock = std::chrono::steady_clock;

std::optional<Clock::time_point> After(Clock::time_point from, DWORD milliseconds) {
  if (milliseconds == 0) return std::nullopt;
  return from + std::chrono::milliseconds(milliseconds);
}

// Milliseconds left until the earlier of two limits; 0 when past or when
// neither applies.
DWORD LeftUntil(const std::optional<Clock::time_point>& a, const std::optional<Clock::time_point>& b) {
  std::optional<Clock::time_point> until = a;
  if (b && (!until || *b < *until)) until = b;
  if (!until) return 0;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now()).count();
  return static_cast<DWORD>(std::max<int64_t>(left, 0));
}

}  // namespace

bool ReadReply(const ReadPiece& read_piece, uint8_t* buffer, DWORD size, ReadLimits limits,
               const ReplyKeys* expected, DWORD* count) {
  *count = 0;
  const Clock::time_point start = Clock::now();
  const auto total = After(start, limits.total_ms);
  std::optional<Clock::time_point> gap;  // the interval, counted from the last arrival
  DWORD got = 0;
  while (got < size) {
    const DWORD wait_ms = LeftUntil(total, got > 0 ? gap : std::nullopt);
    DWORD arrived = 0;
    if (!read_piece(buffer + got, size - got, wait_ms, &arrived)) {
      *count = got;
      return got > 0;  // what came before the device failed still counts
    }
    if (arrived > 0) {
      got += std::min(arrived, size - got);
      if (IsWholeReply(std::span<const uint8_t>(buffer, got), expected)) break;
      gap = After(Clock::now(), limits.interval_ms);
      continue;
    }
    break;  // nothing within the wait: the limit it stood for has passed
  }
  *count = got;
  return true;
}

COMMTIMEOUTS PieceTimeouts(const COMMTIMEOUTS& port, DWORD wait_ms) {
  COMMTIMEOUTS piece = port;
  piece.ReadIntervalTimeout = MAXDWORD;
  piece.ReadTotalTimeoutMultiplier = 0;
  piece.ReadTotalTimeoutConstant = wait_ms;
  return piece;
}

}  // namespace trsm::portcom
