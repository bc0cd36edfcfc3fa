/*
 * Decides, page by page, whether an index page may be kept on disk. PageBudget_Room weighs a
 * page's bytes against the run's byte limit and the disk's free-space floor. Begin reads the
 * disk's space once per page, Take counts each chunk against that reading, and Kept moves the
 * page's bytes onto the run's total. Once the run limit is hit, every later Begin refuses, and
 * each refusal reason prints one error line only the first time.
 */
#include "workdir/page_budget.h"

#include <algorithm>

#include "base/convert.h"
#include "platform/console.h"

using platform::ConsoleStream;
using platform::Console_WriteLine;

namespace {

// Whole GiB, rounded down: 1 << 30 bytes gives "1 GiB".
wstring GiB(std::uint64_t bytes) { return To_tstring(bytes >> 30, 10) + L" GiB"; }

}  // namespace

Page_room PageBudget_Room(std::uint64_t free, std::uint64_t total, std::uint64_t kept, std::uint64_t more) {
  // Compared by subtraction: no sum of the counts can wrap around.
  if (kept > kPagesKeptMax || more > kPagesKeptMax - kept) return Page_room::Budget_spent;
  // Dividing first cannot overflow. A 100 GiB disk gives a 5 GiB floor; a 10 GiB disk gives 0.5
  // GiB, so the 1 GiB minimum applies.
  const std::uint64_t floor = std::max(kDiskFreeMin, total / 100 * kDiskFreeMinPercent);
  // Checking `more > free` first keeps `free - more` from wrapping.
  if (more > free || free - more < floor) return Page_room::Disk_low;
  return Page_room::Keep;
}

bool PageBudget::Begin(const wstring& folder) {
  folder_ = folder;
  // Zeroing the space means a Take after a refused Begin sees no free space and refuses as well.
  disk_ = platform::DiskSpace{};
  page_ = 0;
  if (folder.empty()) return Refuse(kNoFolder);
  if (spent_) return false;
  // Asked once a page: the page's own bytes are counted off what was free.
  if (!platform::Disk_GetSpace(folder, disk_)) return Refuse(kNoSpaceKnown);
  return Take(0);
}

bool PageBudget::Take(std::size_t bytes) {
  // Free space less this page's bytes so far, clamped at zero: 3 GiB free with 1 GiB taken counts
  // as 2 GiB.
  const std::uint64_t free = disk_.free - std::min(page_, disk_.free);
  switch (PageBudget_Room(free, disk_.total, kept_ + page_, bytes)) {
    case Page_room::Keep:
      page_ += bytes;
      return true;
    case Page_room::Budget_spent:
      spent_ = true;
      return Refuse(kBudgetSpent);
    case Page_room::Disk_low:
      return Refuse(kDiskLow);
  }
  return false;
}

void PageBudget::Kept() {
  kept_ += page_;
  page_ = 0;
}

bool PageBudget::Refuse(Reason why) {
  // Reports each reason once per run; it always returns false, so callers can return its result
  // directly.
  if (said_[why]) return false;
  said_[why] = true;
  const wstring after = L"; index pages are answered from memory and not kept";
  switch (why) {
    case kNoFolder:
      Console_WriteLine(
          ConsoleStream::Err,
          L"foldweb: no working folder is yours alone (each place is another user's, writable by "
          L"others, a link, or cannot be made)" +
              after);
      break;
    case kNoSpaceKnown:
      Console_WriteLine(ConsoleStream::Err, L"foldweb: cannot tell the free space of " + folder_ + after);
      break;
    case kBudgetSpent:
      Console_WriteLine(ConsoleStream::Err, L"foldweb: this run has kept its limit of " + GiB(kPagesKeptMax) +
                                                L" of index pages" + after);
      break;
    case kDiskLow:
      Console_WriteLine(ConsoleStream::Err, L"foldweb: the disk of " + folder_ + L" would have less than " +
                                                GiB(kDiskFreeMin) + L" or " +
                                                To_tstring(kDiskFreeMinPercent, 10) + L" % free" + after +
                                                L" while it has");
      break;
    case kReasons:
      break;
  }
  return false;
}
