#pragma once
// Internal to platform/ on Windows: the rule of files_served.h, shared by
// the file open and the folder listing. Nothing a link or junction leads to
// outside the served folder is followed.
#include <windows.h>

#include <string>

namespace platform {

enum class ServedShare { kAll, kNoDelete };

// Opens `path` for queries only (a folder too), following links and
// junctions; INVALID_HANDLE_VALUE when it cannot. kNoDelete keeps others
// from renaming or removing it while the handle is open.
HANDLE Served_OpenForQuery(const std::wstring& path, ServedShare share);

// The served folder's final path now; empty when it cannot be found.
std::wstring Served_FinalTop(const std::wstring& top);

// True when what `handle` has open lies in the folder whose final path is
// `finalTop`; `final` gets its own final path.
bool Served_IsInside(HANDLE handle, const std::wstring& finalTop, std::wstring& final);

}  // namespace platform
