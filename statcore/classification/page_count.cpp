// The page count of a job. The printer reports a page counter that wraps
// after 126; the count grows by 127 at each wrap so that it keeps rising.
#include <classification/classification.h>

namespace trsm::statcore {
namespace {

constexpr int32_t kCounterWrap = 127;
// Below this many bytes sent the printer cannot have started the job's pages.
constexpr double kMinimumBytesSent = 9.0;

}  // namespace

std::optional<int32_t> UpdatePageCount(const ReplyFields& fields, PageCounter& pages, const JobCounts& counts,
                                       const PortJob& job) {
  // Once the job's data were all counted the monitor counts on its own.
  if (counts.count_0114_events != 0) return std::nullopt;
  const int32_t raw = PageCounterOf(fields);
  if (raw == 0) {
    pages = PageCounter{};
    return 0;
  }
  if (!job.has_entry || counts.count_0104_events < 1 || job.bytes_sent < kMinimumBytesSent) return std::nullopt;
  if (pages.total % kCounterWrap == raw) return std::nullopt;
  if (raw < pages.last_raw) pages.wrap_offset += kCounterWrap;
  pages.total = raw + pages.wrap_offset;
  pages.last_raw = raw;
  return pages.total;
}

}  // namespace trsm::statcore
