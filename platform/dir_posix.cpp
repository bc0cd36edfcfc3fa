#include "platform/dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files_served.h"
#include "platform/files_served_posix.h"
#include "platform/os_text.h"

namespace platform {

namespace {

// The order must not depend on the user's locale (a folder reads the same
// for everyone), so letters are folded by the fixed C.UTF-8 tables; the
// plain C locale, which folds ASCII only, stands in where that is missing.
locale_t FoldLocale() {
  static const locale_t loc = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (l == nullptr) {
      l = ::newlocale(LC_CTYPE_MASK, "C", nullptr);
    }
    return l;
  }();
  return loc;
}

std::uint32_t Fold(std::uint32_t cp, locale_t loc) {
  // ASCII folds the same in both locales; it is most of what names hold.
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - ('a' - 'A') : cp;
  return loc == nullptr ? cp : ::towupper_l(static_cast<wint_t>(cp), loc);
}

// Appends the sort key of a name given as its bytes: each character of the
// name as OsText_Decode reads it, folded, in UTF-8's form (surrogates, the
// bytes carried from names that are not UTF-8, included). The key's bytes
// compare as the folded code points do, in a quarter of the room of wide
// characters.
void AppendKey(std::string& keys, std::string_view name, locale_t loc) {
  std::size_t i = 0;
  while (i < name.size()) {
    std::uint32_t cp = static_cast<unsigned char>(name[i]);
    std::size_t len = 1;
    if (cp >= 0x80) {
      len = OsText_DecodeOne(name.substr(i), cp);
      if (len == 0) {
        cp = 0xDC00 + static_cast<unsigned char>(name[i]);
        len = 1;
      }
    }
    OsText_AppendUtf8Form(keys, Fold(cp, loc));
    i += len;
  }
}

// A byte of a name in ASCII as its key holds it.
unsigned char FoldAscii(unsigned char b) { return static_cast<unsigned char>(b - 'a') < 26 ? b - ('a' - 'A') : b; }

// The entries' sort keys, so that sorting compares ready keys instead of
// decoding and folding both names again at every comparison. A name in
// ASCII, most names, is its own key but for case, and is folded as it is
// read; only the others are folded once into one buffer. Folded values
// stay below 0x110000, and their UTF-8 forms compare as the code points do.
class FoldedNames {
 public:
  explicit FoldedNames(const std::vector<DirEntryBytes>& entries) : entries_(entries) {
    const locale_t loc = FoldLocale();
    refs_.reserve(entries.size());
    for (const DirEntryBytes& e : entries) {
      unsigned char seen = 0;
      for (const char c : e.name) seen |= static_cast<unsigned char>(c);
      if (seen < 0x80) {
        refs_.push_back({kOwnName, e.name.size()});
        continue;
      }
      const std::size_t at = keys_.size();
      AppendKey(keys_, e.name, loc);
      refs_.push_back({at, keys_.size() - at});
    }
  }

  std::size_t Size(std::size_t i) const { return refs_[i].size; }

  // Asks for up to `count` bytes of a key from `at` ahead of their use:
  // keys are read in an order that is not the order they lie in.
  void ReadAhead(std::size_t i, std::size_t at, std::size_t count) const {
    const char* bytes = Bytes(i);
    for (std::size_t k = at; k < Size(i) && k < at + count; k += 64) __builtin_prefetch(bytes + k);
  }

  // The 8 bytes of a key from `at`, zero-padded, as one number: keys that
  // agree before `at` and whose heads there differ compare as their heads
  // do (no key holds a zero byte), and equal heads of a key that ends
  // within them mean equal keys.
  std::uint64_t Head(std::size_t i, std::size_t at) const {
    const char* bytes = Bytes(i);
    const std::size_t size = Size(i);
    const bool own = refs_[i].start == kOwnName;
    std::uint64_t head = 0;
    for (std::size_t k = at; k < at + 8; ++k) {
      const auto b = k < size ? static_cast<unsigned char>(bytes[k]) : 0u;
      head = (head << 8) | (own ? FoldAscii(static_cast<unsigned char>(b)) : b);
    }
    return head;
  }

  // Where the keys of `a` and `b` part from `from` on, at most at `to`
  // (which is at most the size of b's key) and at the end of a's.
  std::size_t Parting(std::size_t a, std::size_t b, std::size_t from, std::size_t to) const {
    const auto* x = reinterpret_cast<const unsigned char*>(Bytes(a));
    const auto* y = reinterpret_cast<const unsigned char*>(Bytes(b));
    const bool ownX = refs_[a].start == kOwnName;
    const bool ownY = refs_[b].start == kOwnName;
    const std::size_t end = std::min(to, Size(a));
    std::size_t k = from;
    if (ownX == ownY) {
      // Bytes alike are keys alike when both are read the same way; names
      // that start alike mostly do so letter for letter, 8 bytes at a time.
      while (k + 8 <= end && std::memcmp(x + k, y + k, 8) == 0) k += 8;
      while (k < end && (x[k] == y[k] || (ownX && FoldAscii(x[k]) == FoldAscii(y[k])))) ++k;
      return k;
    }
    while (k < end && (ownX ? FoldAscii(x[k]) : x[k]) == (ownY ? FoldAscii(y[k]) : y[k])) ++k;
    return k;
  }

  // Names whose keys are equal (equal but for case) keep a fixed order by
  // their code points. NOTE: not by byte: a byte carried from a name that is
  // not UTF-8 (U+DC80..U+DCFF) sorts before U+E000 and above. Rare enough
  // to decode them here.
  bool TieLess(std::size_t a, std::size_t b) const {
    const std::wstring x = OsText_Decode(entries_[a].name);
    const std::wstring y = OsText_Decode(entries_[b].name);
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](wchar_t p, wchar_t q) {
      return static_cast<std::uint32_t>(p) < static_cast<std::uint32_t>(q);
    });
  }

 private:
  static constexpr std::size_t kOwnName = static_cast<std::size_t>(-1);

  struct KeyRef {
    std::size_t start;  // in keys_, or kOwnName: the name, folded as read
    std::size_t size;
  };

  const char* Bytes(std::size_t i) const {
    return refs_[i].start == kOwnName ? entries_[i].name.data() : keys_.data() + refs_[i].start;
  }

  const std::vector<DirEntryBytes>& entries_;
  std::string keys_;
  std::vector<KeyRef> refs_;
};

// How many entries ahead the sort asks for what it reads next.
constexpr std::size_t kReadAhead = 8;

struct Ranked {
  std::uint64_t head;
  std::size_t index;
};

// Sorts `run`, whose keys agree in their first `at` bytes, by the keys:
// by 8 bytes of each at a time, as numbers, and each group that agrees in
// those again from where its keys part. Names a report generator leaves
// (thousands alike but for a number near the end) are then sorted by one
// number each, not by comparing their long common starts again and again.
void SortRun(std::span<Ranked> run, std::size_t at, const FoldedNames& names) {
  for (std::size_t j = 0; j < run.size(); ++j) {
    if (j + kReadAhead < run.size()) names.ReadAhead(run[j + kReadAhead].index, at, 8);
    run[j].head = names.Head(run[j].index, at);
  }
  std::sort(run.begin(), run.end(), [](const Ranked& a, const Ranked& b) { return a.head < b.head; });
  std::size_t from = 0;
  while (from < run.size()) {
    std::size_t to = from + 1;
    while (to < run.size() && run[to].head == run[from].head) ++to;
    const std::span<Ranked> same = run.subspan(from, to - from);
    from = to;
    if (same.size() == 1) continue;
    // Where the group's keys part, past the 8 bytes they agree in. A key
    // that ends within them ends them all, the same.
    const std::size_t known = at + 8;
    const std::size_t first = same[0].index;
    const std::size_t firstSize = names.Size(first);
    std::size_t shared = firstSize;
    bool sameLength = true;
    if (firstSize >= known) {
      for (std::size_t j = 0; j < same.size(); ++j) {
        if (j + kReadAhead < same.size()) names.ReadAhead(same[j + kReadAhead].index, known, shared - known);
        sameLength = sameLength && names.Size(same[j].index) == firstSize;
        shared = names.Parting(same[j].index, first, known, shared);
      }
    }
    if (shared == firstSize && sameLength) {
      std::sort(same.begin(), same.end(),
                [&names](const Ranked& a, const Ranked& b) { return names.TieLess(a.index, b.index); });
    } else {
      SortRun(same, shared, names);
    }
  }
}

void SortByName(std::vector<DirEntryBytes>& entries) {
  std::vector<Ranked> order;
  order.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) order.push_back({0, i});
  {
    const FoldedNames names(entries);
    SortRun(order, 0, names);
  }
  std::vector<DirEntryBytes> sorted;
  sorted.reserve(entries.size());
  for (std::size_t j = 0; j < order.size(); ++j) {
    if (j + kReadAhead < order.size()) __builtin_prefetch(&entries[order[j + kReadAhead].index]);
    sorted.push_back(std::move(entries[order[j].index]));
  }
  entries.swap(sorted);
}

bool IsFolder(DIR* dir, const dirent* ent) {
  if (ent->d_type == DT_DIR) return true;
  if (ent->d_type != DT_LNK && ent->d_type != DT_UNKNOWN) return false;
  // A link counts as what it points to; one that points nowhere is a file.
  struct stat st {};
  if (::fstatat(::dirfd(dir), ent->d_name, &st, 0) != 0) return false;
  return S_ISDIR(st.st_mode);
}

}  // namespace

bool Dir_ReadBytes(const std::wstring& path, std::vector<DirEntryBytes>& out) {
  out.clear();
  // An embedded NUL would silently cut the path short.
  if (path.find(L'\0') != std::wstring::npos) return false;
  const std::string name = OsText_Encode(path);
  DIR* dir = ::opendir(name.c_str());
  if (dir == nullptr) return false;
  while (const dirent* ent = ::readdir(dir)) {
    out.push_back(DirEntryBytes{std::string(ent->d_name), IsFolder(dir, ent)});
  }
  ::closedir(dir);
  SortByName(out);
  return true;
}

bool Dir_ReadServed(const std::wstring& top, const std::wstring& path, std::vector<DirEntryBytes>& out) {
  out.clear();
  if (path.find(L'\0') != std::wstring::npos) return false;
  const std::string name = OsText_Encode(path);
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // The folder read is the folder checked: the check is made on its
  // descriptor.
  const std::string realTop = Served_RealTop(OsText_Encode(top));
  struct stat st {};
  const ServedPlace place =
      ::fstat(fd, &st) == 0 ? Served_Where(fd, st, realTop, name) : ServedPlace::kRefused;
  DIR* dir = place == ServedPlace::kRefused ? nullptr : ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  const std::string folder = name.empty() || name.back() == '/' ? name : name + "/";
  while (const dirent* ent = ::readdir(dir)) {
    const std::string_view entry = ent->d_name;
    const bool dots = entry == "." || entry == "..";
    bool isFolder = dots || ent->d_type == DT_DIR;
    if (!dots && (ent->d_type == DT_LNK || ent->d_type == DT_UNKNOWN || place != ServedPlace::kInside)) {
      struct stat own {};
      if (::fstatat(::dirfd(dir), ent->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(own.st_mode)) {
        // Where the link leads is opened and checked as a request for it
        // would be. A link that leads nowhere is a file, as it is listed
        // elsewhere.
        const int at = ::openat(::dirfd(dir), ent->d_name, O_PATH | O_CLOEXEC);
        struct stat target {};
        if (at >= 0 && ::fstat(at, &target) == 0) {
          const bool kept = Served_Where(at, target, realTop, folder + ent->d_name) != ServedPlace::kRefused;
          ::close(at);
          if (!kept) continue;
          isFolder = S_ISDIR(target.st_mode);
        } else if (at >= 0) {
          ::close(at);
        }
      } else {
        // In a folder outside, which everyone may search, only what others
        // may read themselves.
        if (place != ServedPlace::kInside && !Served_OthersMayRead(own)) continue;
        isFolder = S_ISDIR(own.st_mode);
      }
    }
    out.push_back(DirEntryBytes{std::string(entry), isFolder});
  }
  ::closedir(dir);
  SortByName(out);
  return true;
}

bool Dir_Read(const std::wstring& path, std::vector<DirEntry>& out) {
  out.clear();
  std::vector<DirEntryBytes> entries;
  if (!Dir_ReadBytes(path, entries)) return false;
  out.reserve(entries.size());
  for (DirEntryBytes& e : entries) {
    out.push_back(DirEntry{OsText_Decode(e.name), e.is_folder});
    std::string().swap(e.name);
  }
  return true;
}

}  // namespace platform
