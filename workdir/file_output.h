#pragma once
// Writing and copying files. Opening waits for a file that cannot be opened
// for a moment (retried every 100 ms, with console progress), and a write
// that leaves an empty file behind is repeated.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "base/types.h"
#include "platform/files.h"

// Writes `tStr` (up to its first NUL) as UTF-8 to `pathName`, with the
// byte-order mark EF BB BF first when `with_BOM`. The result of v_c_Save.
bool SaveUTF8(const wchar_t* pathName, const wstring& tStr, bool with_BOM);

// Writes `buff` as the whole file `pathName`, mode 0600: to a new file
// beside it first, put in its place once complete, so a failed save leaves
// what was there as it was and no other file behind. A link, a FIFO or
// anything else but a regular file at `pathName` is left alone and the save
// fails. True when every byte was written and, for a non-empty `buff`, the
// file is not empty on disk; a file left empty is written again, up to 12
// times in all from a `count` of 0 (outside callers pass 0).
bool v_c_Save(const wchar_t* pathName, v_char buff, std::int32_t count);
// The same for bytes held elsewhere: a page of 30 MB is written from where
// it was made, not from a copy.
bool v_c_SaveBytes(const wchar_t* pathName, std::string_view buff, std::int32_t count);

// A whole file written in pieces, as v_c_SaveBytes writes it: to a new file
// beside `pathName` (opened with the same wait), which takes its name only
// when complete. Dropped before PutInPlace, it leaves nothing behind.
class FileSaving {
 public:
  enum class Result { kSaved, kLeftEmpty, kFailed };

  explicit FileSaving(const wchar_t* pathName);
  ~FileSaving();
  FileSaving(const FileSaving&) = delete;
  FileSaving& operator=(const FileSaving&) = delete;

  // False when the new file could not be made (or the name is empty).
  bool IsOpen() const { return stream_ != nullptr; }
  // False when this or any earlier write failed.
  bool Write(std::string_view bytes);
  // Closes the new file and puts it in place of `pathName` when every byte
  // was written and, if any was, the file is not empty on disk (kLeftEmpty:
  // a write worth repeating). Otherwise removes it. While another program
  // holds the file at `pathName` open, the move is tried again every 100 ms
  // for about 2 s. Once only.
  Result PutInPlace();

 private:
  wstring name_;
  wstring temporary_;
  std::FILE* stream_ = nullptr;
  bool written_ = true;
  std::uint64_t size_ = 0;
};

// Opens the regular file `pathName` in the C mode `nMode` ("wb", "ab",
// ...), trying every 100 ms for `wait_sec` seconds (at least once) while the
// failure is one a wait may mend; any other failure (running out of file
// handles among them) ends the wait at once. Null when no attempt succeeded
// or the name is empty.
std::FILE* Open_File(const wchar_t* pathName, const wchar_t* nMode, std::int32_t wait_sec);

// The one place a file is opened under its own name (a save writes a new
// file beside it instead, see v_c_Save). Null for an empty name or a failed
// open; the second form also says whether a later attempt may succeed.
std::FILE* TFOpen(const wstring& fileName, const wstring& mode);
std::FILE* TFOpen(const wstring& fileName, const wstring& mode, platform::OpenFailure& why);

// Copies the file `src` to `dst`, creating `dst`'s folder with every missing
// level first. An existing `dst` is replaced unless `bFailIfExists`. True
// when the copy was made.
bool File_Copy(const wchar_t* src, const wchar_t* dst, bool bFailIfExists);
