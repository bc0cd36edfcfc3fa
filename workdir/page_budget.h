#pragma once
// How much a run may keep of the index pages it answers. Any client can ask
// for pages, each as large as its folder's listing, so what is kept is
// bounded: past a limit a page is answered from memory and not kept.
#include <cstddef>
#include <cstdint>

#include "base/types.h"
#include "platform/disk_space.h"

// The limits, in one place: the bytes of pages one run keeps, and the room
// a page must leave free on its file system, in bytes and in hundredths of
// the file system's size (the larger of the two counts).
inline constexpr std::uint64_t kPagesKeptMax = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kDiskFreeMin = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kDiskFreeMinPercent = 5;

enum class Page_room { Keep, Budget_spent, Disk_low };

// Whether `more` bytes of pages may be written after the run has written
// `kept`, on a file system of `total` bytes with `free` of them free:
// Budget_spent when the run's pages would pass kPagesKeptMax, else Disk_low
// when what is left free would fall below kDiskFreeMin or
// kDiskFreeMinPercent of `total`, else Keep.
Page_room PageBudget_Room(std::uint64_t free, std::uint64_t total, std::uint64_t kept, std::uint64_t more);

// One run's pages, counted as they are written. Once a page would pass the
// run's budget, no later page is kept; the room on the disk is asked anew
// for every page. The first time keeping stops for a reason, one line on
// the error stream says so.
class PageBudget {
 public:
  // Begins a page to be kept in `folder` (the empty text: no folder is fit
  // to keep pages in). False when the page may not be kept at all.
  bool Begin(const wstring& folder);
  // Counts `bytes` more of the page begun. False when they would pass a
  // limit; the page must then not be kept.
  bool Take(std::size_t bytes);
  // The page begun was kept: its bytes now count against the run.
  void Kept();

 private:
  enum Reason { kNoFolder, kNoSpaceKnown, kBudgetSpent, kDiskLow, kReasons };
  bool Refuse(Reason why);

  wstring folder_;
  platform::DiskSpace disk_;
  std::uint64_t kept_ = 0;
  std::uint64_t page_ = 0;
  bool spent_ = false;
  bool said_[kReasons] = {};
};
