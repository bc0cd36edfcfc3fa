#include "index/folder_list.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <string_view>
#include <utility>

#include "base/file_stat.h"
#include "base/path.h"
#include "base/progress.h"
#include "base/strings.h"
#include "platform/dir.h"
#include "platform/files_served.h"
#include "platform/os_text.h"
#include "platform/separator.h"

namespace {

bool IsDotEntry(const wstring& name) { return name == L"." || name == L".."; }

// Whether the lower-cased last component `name` holds the pattern's pieces
// in order, the first at its start and the last at its end unless the
// pattern begins or ends with '*'.
template <class Text>
bool PiecesMatch(const Text& name, const std::vector<Text>& pieces, bool starFirst, bool starLast) {
  std::size_t from = 0;
  for (const Text& piece : pieces) {
    const std::size_t at = name.find(piece, from);
    if (at == Text::npos) return false;
    from = at + piece.size();
  }
  if (!starFirst && name.compare(0, pieces.front().size(), pieces.front()) != 0) return false;
  if (!starLast) {
    const Text& last = pieces.back();
    if (name.size() < last.size() || name.compare(name.size() - last.size(), last.size(), last) != 0) {
      return false;
    }
  }
  return true;
}

// Without a table, so that a loop of it runs on many bytes at once.
char AsciiLower(char c) {
  return static_cast<char>(static_cast<unsigned char>(c - 'A') < 26 ? c + ('a' - 'A') : c);
}

// A pattern made ready once, so a long listing does not lower-case and
// split it again for every entry.
class WildPattern {
 public:
  explicit WildPattern(const wstring& wildName_) : wild_(String_ToLower(wildName_)) {
    if (!MatchesAll() && wild_ != L"*.*") pieces_ = SkipEmpty(String_Split(wild_, L'*'));
    // Names in ASCII are matched as bytes when the user's locale lower-cases
    // ASCII as ASCII does (not so where 'I' becomes a dotless i) and the
    // pattern is ASCII too.
    bytesMatch_ = true;
    for (int b = 0; b < 128; ++b) {
      const auto lower = static_cast<std::uint32_t>(std::towlower(static_cast<std::wint_t>(b)));
      if (lower != static_cast<unsigned char>(AsciiLower(static_cast<char>(b)))) bytesMatch_ = false;
    }
    for (const wstring& piece : pieces_) {
      string bytes;
      for (const wchar_t c : piece) {
        if (static_cast<std::uint32_t>(c) >= 0x80) bytesMatch_ = false;
        bytes += static_cast<char>(c);
      }
      bytePieces_.push_back(std::move(bytes));
    }
  }

  bool Matches(const wstring& filePath) const {
    if (MatchesAll()) return true;
    const wstring name = String_ToLower(Path_GetName(filePath));
    if (wild_ == L"*.*") return name.find(L'.') != wstring::npos;
    // A pattern of stars alone has no piece to look for.
    if (pieces_.empty()) return true;
    return PiecesMatch(name, pieces_, wild_.front() == L'*', wild_.back() == L'*');
  }

  // The same for an entry given as the system's bytes (OsText_Encode of the
  // wide entry).
  bool Matches(std::string_view entry) const {
    if (MatchesAll()) return true;
    // Lower-cased in one pass, which also tells whether there is more than
    // the last component to cut off.
    string& name = lowered_;
    name.resize(entry.size());
    unsigned char seen = 0;
    bool separated = false;
    for (std::size_t i = 0; i < entry.size(); ++i) {
      const auto b = static_cast<unsigned char>(entry[i]);
      seen |= b;
      separated |= b == '\\' || b == '/';
      name[i] = AsciiLower(static_cast<char>(b));
    }
    // The last component, as Path_GetName takes it: after the last '\\', or
    // the last '/' when there is none.
    if (separated) {
      std::size_t sep = entry.rfind('\\');
      if (sep == std::string_view::npos) sep = entry.rfind('/');
      name.erase(0, sep + 1);
      seen = 0;
      for (const char c : entry.substr(sep + 1)) seen |= static_cast<unsigned char>(c);
    }
    // NOTE: beyond ASCII a letter may lower-case into ASCII (KELVIN SIGN
    // into 'k'), so such a name goes the wide way.
    if (!bytesMatch_ || seen >= 0x80) return Matches(platform::OsText_Decode(entry));
    // String_ToLower ends the name at a NUL.
    const std::size_t nul = name.find('\0');
    if (nul != string::npos) name.resize(nul);
    if (wild_ == L"*.*") return name.find('.') != string::npos;
    if (pieces_.empty()) return true;
    return PiecesMatch(name, bytePieces_, wild_.front() == L'*', wild_.back() == L'*');
  }

 private:
  bool MatchesAll() const { return wild_.empty() || wild_ == L"*"; }

  wstring wild_;  // lower-cased
  std::vector<wstring> pieces_;
  std::vector<string> bytePieces_;  // the pieces as bytes, when all are ASCII
  bool bytesMatch_ = false;
  mutable string lowered_;  // room for the name being matched, used again for the next
};

// How far ahead ReadAhead goes, in names.
constexpr std::size_t kReadAhead = 8;

void ReadAhead(const string& name) {
  for (std::size_t k = 0; k < name.size(); k += 64) __builtin_prefetch(name.data() + k);
}

}  // namespace

namespace {

// The entries of the folder `path`, each as `prefix`, its name and, for a
// sub-folder, the separator.
std::vector<wstring> ListEntries(const wstring& path, bool withFolder, bool skipDot) {
  std::vector<wstring> found;
  const wstring folder = Path_AddLastSP(path, platform::kPathSeparator);
  std::vector<platform::DirEntry> entries;
  if (!platform::Dir_Read(folder, entries)) return found;
  found.reserve(entries.size());
  for (platform::DirEntry& e : entries) {
    if (skipDot && IsDotEntry(e.name)) continue;
    if (withFolder) e.name.insert(0, folder);
    if (e.is_folder) e.name += platform::kPathSeparator;
    // Moved, not copied: a listing of 100,000 names is not held twice.
    found.push_back(std::move(e.name));
  }
  return found;
}

}  // namespace

std::vector<wstring> EnumFiles_MSC(const wstring& path, bool skipDot) { return ListEntries(path, true, skipDot); }

std::vector<wstring> EnumNames_MSC(const wstring& path, bool skipDot) { return ListEntries(path, false, skipDot); }

std::vector<string> EnumNames_Bytes(const wstring& path, bool skipDot) {
  std::vector<string> found;
  std::vector<platform::DirEntryBytes> entries;
  if (!platform::Dir_ReadBytes(Path_AddLastSP(path, platform::kPathSeparator), entries)) return found;
  found.reserve(entries.size());
  const string separator = platform::OsText_Encode(wstring(1, platform::kPathSeparator));
  for (platform::DirEntryBytes& e : entries) {
    if (skipDot && (e.name == "." || e.name == "..")) continue;
    if (e.is_folder) e.name += separator;
    found.push_back(std::move(e.name));
  }
  return found;
}

std::vector<string> EnumNames_ServedBytes(const wstring& path, const wstring& top) {
  std::vector<string> found;
  std::vector<platform::DirEntryBytes> entries;
  if (!platform::Dir_ReadServed(top, Path_AddLastSP(path, platform::kPathSeparator), entries)) return found;
  found.reserve(entries.size());
  const string separator = platform::OsText_Encode(wstring(1, platform::kPathSeparator));
  for (platform::DirEntryBytes& e : entries) {
    if (e.name == "." || e.name == "..") continue;
    if (e.is_folder) e.name += separator;
    found.push_back(std::move(e.name));
  }
  return found;
}

std::vector<wstring> EnumNames_Served(const wstring& path, const wstring& top) {
  std::vector<wstring> found;
  for (string& name : EnumNames_ServedBytes(path, top)) {
    found.push_back(platform::OsText_Decode(name));
    string().swap(name);
  }
  return found;
}

bool Folder_IsEmpty_MSC(const wstring& path) {
  std::vector<platform::DirEntry> entries;
  if (!platform::Dir_Read(Path_AddLastSP(path, platform::kPathSeparator), entries)) return true;
  for (const platform::DirEntry& e : entries) {
    if (!IsDotEntry(e.name)) return false;
  }
  return true;
}

// Itself without one trailing separator, or its folder part when that is no
// existing folder.
wstring Folder_OfPath(const wchar_t* path_) {
  // NOTE: a root keeps its separator: "D:" alone is the folder current on
  // drive D:, and the folder part of "D:" the root of another drive.
  if (platform::Path_IsRoot(path_)) return path_;
  wstring folder = Path_DelLastSP(path_);
  if (F_Stat::IsDirectory(folder.c_str())) return folder;
  return Path_GetDir(folder);
}

std::vector<wstring> EnumFiles(const wchar_t* path_, bool skipDot) {
  return EnumFiles_MSC(Folder_OfPath(path_), skipDot);
}

bool Folder_IsEmpty(const wchar_t* path_) { return Folder_IsEmpty_MSC(Folder_OfPath(path_)); }

bool ExtractFiles_match(const wstring& filePath, const wstring& wildName_) {
  return WildPattern(wildName_).Matches(filePath);
}

std::vector<wstring> ExtractFiles(const std::vector<wstring>& foundFiles, const wstring& wildName) {
  MessageCon progress(L"Extract files ...", static_cast<std::uint32_t>(foundFiles.size()));
  const WildPattern pattern(wildName);
  std::vector<wstring> kept;
  for (const wstring& entry : foundFiles) {
    progress.SetBarInc();
    if (Path_LastIsSP(entry)) continue;
    if (pattern.Matches(entry)) kept.push_back(entry);
  }
  progress.Reset();
  return kept;
}

std::vector<wstring> ExtractFolders(const std::vector<wstring>& foundFiles) {
  std::vector<wstring> kept;
  for (const wstring& entry : foundFiles) {
    if (Path_LastIsSP(entry)) kept.push_back(entry);
  }
  return kept;
}

void ExtractFoldersAndFiles(std::vector<wstring>&& foundFiles, const wstring& wildName,
                            std::vector<wstring>& folders, std::vector<wstring>& files) {
  MessageCon progress(L"Extract files ...", static_cast<std::uint32_t>(foundFiles.size()));
  const WildPattern pattern(wildName);
  for (wstring& entry : foundFiles) {
    progress.SetBarInc();
    if (Path_LastIsSP(entry)) {
      folders.push_back(std::move(entry));
    } else if (pattern.Matches(entry)) {
      files.push_back(std::move(entry));
    }
  }
  progress.Reset();
  std::vector<wstring>().swap(foundFiles);
}

void ExtractFoldersAndFiles(std::vector<string>&& foundFiles, const wstring& wildName,
                            std::vector<string>& folders, std::vector<string>& files) {
  MessageCon progress(L"Extract files ...", static_cast<std::uint32_t>(foundFiles.size()));
  const WildPattern pattern(wildName);
  for (std::size_t i = 0; i < foundFiles.size(); ++i) {
    string& entry = foundFiles[i];
    // The names lie in memory in the order the folder was read, not in
    // this one: the bytes of those a few ahead are asked for now, so they
    // are at hand when their turn comes.
    if (i + kReadAhead < foundFiles.size()) ReadAhead(foundFiles[i + kReadAhead]);
    progress.SetBarInc();
    // What Path_LastIsSP sees: the last character, ASCII either way.
    if (!entry.empty() && (entry.back() == '/' || entry.back() == '\\')) {
      folders.push_back(std::move(entry));
    } else if (pattern.Matches(std::string_view(entry))) {
      files.push_back(std::move(entry));
    }
  }
  progress.Reset();
  std::vector<string>().swap(foundFiles);
}

std::vector<wstring> EnumFiles(const wchar_t* path, const wstring& wildName) {
  return ExtractFiles(EnumFiles(path, true), wildName);
}

std::vector<wstring> EnumFiles(const wchar_t* path, const wchar_t* wildName) {
  return EnumFiles(path, wstring(wildName));
}

std::vector<wstring> EnumFolders(const wchar_t* path) { return ExtractFolders(EnumFiles(path, true)); }
