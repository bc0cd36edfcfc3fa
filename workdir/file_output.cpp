#include "workdir/file_output.h"

#include <algorithm>
#include <utility>

#include "base/convert.h"
#include "base/file_stat.h"
#include "base/path.h"
#include "base/progress.h"
#include "platform/clock.h"
#include "workdir/temp_folder.h"

namespace {

constexpr std::int64_t kOpenInterval = 100;  // ms between open attempts
constexpr std::uint32_t kRewriteInterval = 10;  // ms before a rewrite
constexpr std::int32_t kRewriteLimit = 10;
constexpr std::int32_t kSaveWait = 10;  // s
// A page file another program holds open (an editor, a scanner, a browser
// reading it) is waited for this long before the page is served from memory.
constexpr std::int32_t kPutInPlaceWait = 2;  // s

// Calls `attempt` every 100 ms for `wait_sec` seconds (at least once), with
// console progress, while its failure is one a wait may mend. True when an
// attempt succeeded.
template <typename Attempt>
bool Try_with_wait(std::int32_t wait_sec, Attempt attempt) {
  const std::int64_t attempts = std::max<std::int64_t>(1, std::int64_t{wait_sec} * 1000 / kOpenInterval);
  MessageBase::NestLevel = 0;
  MessageCon progress(L"::Open_File ...", static_cast<std::uint32_t>(std::min<std::int64_t>(attempts, 0xFFFFFFFF)));
  bool done = false;
  for (std::int64_t i = 0; i < attempts; ++i) {
    platform::OpenFailure why = platform::OpenFailure::None;
    done = attempt(why);
    if (done || why == platform::OpenFailure::Lasting) break;
    platform::Clock_Sleep(static_cast<std::uint32_t>(kOpenInterval));
    progress.SetBarInc();
  }
  progress.Reset();
  return done;
}

template <typename Open>
std::FILE* Open_with_wait(std::int32_t wait_sec, Open open) {
  std::FILE* stream = nullptr;
  Try_with_wait(wait_sec, [&](platform::OpenFailure& why) {
    stream = open(why);
    return stream != nullptr;
  });
  return stream;
}

}  // namespace

bool SaveUTF8(const wchar_t* pathName, const wstring& tStr, bool with_BOM) {
  v_char bytes = To_v_char(To_UTF8(tStr.c_str()));
  if (with_BOM) bytes.insert(bytes.begin(), {'\xEF', '\xBB', '\xBF'});
  return v_c_Save(pathName, std::move(bytes), 0);
}

FileSaving::FileSaving(const wchar_t* pathName) : name_(pathName) {
  if (name_.empty()) return;
  // NOTE: the bytes go to a new file beside the old one, which takes its
  // place only when complete: a write that fails part-way (a full disk, the
  // file-size limit) or a failed close must not cut the page an earlier run
  // kept under this name, nor pass for a saved file.
  stream_ = Open_with_wait(kSaveWait, [&](platform::OpenFailure& why) {
    return platform::Files_CreateBeside(name_, temporary_, why);
  });
}

FileSaving::~FileSaving() {
  if (stream_ == nullptr) return;
  std::fclose(stream_);
  platform::Files_Remove(temporary_);
}

bool FileSaving::Write(std::string_view bytes) {
  if (stream_ == nullptr || !written_) return false;
  if (!bytes.empty()) written_ = std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size();
  size_ += bytes.size();
  return written_;
}

FileSaving::Result FileSaving::PutInPlace() {
  if (stream_ == nullptr) return Result::kFailed;
  if (std::fclose(std::exchange(stream_, nullptr)) != 0) written_ = false;
  const bool left_empty = written_ && size_ > 0 && F_Stat(temporary_.c_str()).GetSize() == 0;
  if (!written_ || left_empty || !Try_with_wait(kPutInPlaceWait, [&](platform::OpenFailure& why) {
        return platform::Files_PutInPlace(temporary_, name_, why);
      })) {
    platform::Files_Remove(temporary_);
    return left_empty ? Result::kLeftEmpty : Result::kFailed;
  }
  return Result::kSaved;
}

bool v_c_SaveBytes(const wchar_t* pathName, std::string_view buff, std::int32_t count) {
  FileSaving file(pathName);
  if (!file.IsOpen()) return false;
  file.Write(buff);
  switch (file.PutInPlace()) {
    case FileSaving::Result::kSaved:
      return true;
    case FileSaving::Result::kLeftEmpty:
      if (count > kRewriteLimit) return false;
      platform::Clock_Sleep(kRewriteInterval);
      return v_c_SaveBytes(pathName, buff, count + 1);
    case FileSaving::Result::kFailed:
      break;
  }
  return false;
}

bool v_c_Save(const wchar_t* pathName, v_char buff, std::int32_t count) {
  return v_c_SaveBytes(pathName, std::string_view(buff.data(), buff.size()), count);
}

std::FILE* Open_File(const wchar_t* pathName, const wchar_t* nMode, std::int32_t wait_sec) {
  const wstring name = pathName;
  if (name.empty()) return nullptr;
  return Open_with_wait(wait_sec, [&](platform::OpenFailure& why) { return TFOpen(name, nMode, why); });
}

std::FILE* TFOpen(const wstring& fileName, const wstring& mode, platform::OpenFailure& why) {
  why = platform::OpenFailure::Lasting;
  if (fileName.empty()) return nullptr;
  return platform::Files_Open(fileName, mode, why);
}

std::FILE* TFOpen(const wstring& fileName, const wstring& mode) {
  platform::OpenFailure why = platform::OpenFailure::None;
  return TFOpen(fileName, mode, why);
}

bool File_Copy(const wchar_t* src, const wchar_t* dst, bool bFailIfExists) {
  if (!File_IsExist(src, false)) return false;
  if (bFailIfExists && !File_IsNothing(dst)) return false;
  const wstring folder = Path_GetDir(dst);
  if (Folder_IsNothing(folder) && !Folder_Create(folder)) return false;
  return platform::Files_Copy(src, dst, bFailIfExists);
}
