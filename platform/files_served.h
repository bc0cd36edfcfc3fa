#pragma once
// What a request names inside the served folder, opened so that a symbolic
// link (or, on Windows, a junction) cannot carry it out of that folder to a
// file other local users could not read: a link an unpacked archive holds
// ("leak.txt -> ~/.ssh/id_ed25519") must not make the server read it out.
//
// The rule: what is reached inside the served folder's real path is served
// as it is. What a link leads to outside it is served (and listed) on POSIX
// only when every local user could read it anyway: the file is readable by
// others, a folder readable and searchable by others, and every folder that
// holds it, up to the root, searchable by others (documentation packages
// link their scripts into /usr/share that way). On Windows, where access is
// a matter of access-control lists, nothing outside is followed.
//
// Each check is made on what was opened, never on a name looked up again,
// so a link swapped between the check and the reading cannot pass.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dir.h"

namespace platform {

enum class ServedKind {
  kFile,      // a regular file that may be served
  kFolder,    // a folder that may be listed
  kOther,     // nothing is there, or something that is no file or folder (a FIFO, a device)
  kRefused,   // reached through a link that leads out of the served folder, and not for everyone
  kUnopened,  // a regular file is there, but no descriptor is left to open it with
};

// What Files_OpenServed opened, held open until it is dropped or opened
// again.
class ServedFile {
 public:
  ServedFile() = default;
  ~ServedFile();
  ServedFile(const ServedFile&) = delete;
  ServedFile& operator=(const ServedFile&) = delete;

  // A path that opens this very file again, whatever has been renamed or
  // swapped since: on Linux the descriptor's own entry under /proc. Empty
  // unless a file was opened.
  const std::wstring& ReadPath() const { return read_path_; }

  void Reset();

 private:
  friend ServedKind Files_OpenServed(const std::wstring& top, const std::wstring& path, ServedFile& out);

  std::intptr_t native_ = -1;  // a descriptor or a handle; -1 when none
  std::wstring read_path_;
};

// Opens `path`, a path inside the served folder `top` by name, following
// links, without reading it (a FIFO is never waited on, a device never acts)
// and tells what it is. kRefused when the rule above forbids what was
// reached; `out` then holds nothing.
ServedKind Files_OpenServed(const std::wstring& top, const std::wstring& path, ServedFile& out);

// The entries of the folder `path` in the served folder `top`, as
// Dir_ReadBytes gives them, but leaving out every entry the rule forbids (a
// link out of the folder to what not everyone could read, and, in a folder
// outside reached through a link, whatever others may not read). False, and
// `out` empty, when the folder cannot be read or is itself forbidden.
bool Dir_ReadServed(const std::wstring& top, const std::wstring& path, std::vector<DirEntryBytes>& out);

}  // namespace platform
