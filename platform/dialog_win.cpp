#include "platform/dialog.h"

#include <windows.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace platform {

namespace {

// The open-file dialog's file-name buffer, in characters.
constexpr DWORD kFileBufferLength = 26000;
// A folder's path as the shell gives it; the shell writes at most MAX_PATH.
constexpr std::size_t kFolderBufferLength = 270;
constexpr DWORD kTitleBufferLength = 1024;
// How long the console's window takes to show a new title.
constexpr DWORD kTitleSettleMs = 40;

bool HoldsNul(const std::wstring& text) { return text.find(L'\0') != std::wstring::npos; }

// The console's window: the system names it where it can; else it is found
// by giving the console a title no other window has for a moment (the
// title foldweb sets later is left as it was). Null when there is none (a
// console without a window of its own, as under a terminal emulator): the
// dialog then has no owner.
HWND ConsoleWindow() {
  if (HWND named = ::GetConsoleWindow()) return named;
  std::vector<wchar_t> saved(kTitleBufferLength, L'\0');
  ::SetLastError(ERROR_SUCCESS);
  if (::GetConsoleTitleW(saved.data(), kTitleBufferLength) == 0 && ::GetLastError() != ERROR_SUCCESS) {
    return nullptr;
  }
  const std::wstring unique =
      std::to_wstring(static_cast<unsigned long long>(::GetTickCount())) + L"/" +
      std::to_wstring(static_cast<unsigned long long>(::GetCurrentProcessId()));
  if (!::SetConsoleTitleW(unique.c_str())) return nullptr;
  ::Sleep(kTitleSettleMs);
  HWND window = ::FindWindowW(nullptr, unique.c_str());
  ::SetConsoleTitleW(saved.data());
  return window;
}

// COM for the calling thread while the object lives: the folder browser's
// resizable dialog needs it in the single-threaded mode.
class ComScope {
 public:
  ComScope() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

// The dialog's list of description and pattern pairs, each ended by NUL, the
// list by an empty entry.
std::wstring FilterList(const std::vector<DialogFilter>& filters) {
  std::wstring list;
  for (const DialogFilter& filter : filters) {
    list += filter.description;
    list += L'\0';
    list += filter.patterns;
    list += L'\0';
  }
  list += L'\0';
  return list;
}

// The process's current folder, put back when the object ends: the
// open-file dialog moves it to the folder the user browsed to (the flag that
// would prevent it has no effect on that dialog), and a process whose
// current folder is the served one keeps that folder from being removed or
// renamed.
class CurrentFolderKept {
 public:
  CurrentFolderKept() {
    const DWORD length = ::GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return;
    saved_.assign(length, L'\0');
    if (::GetCurrentDirectoryW(length, saved_.data()) + 1 != length) saved_.clear();
  }
  ~CurrentFolderKept() {
    if (!saved_.empty()) ::SetCurrentDirectoryW(saved_.data());
  }
  CurrentFolderKept(const CurrentFolderKept&) = delete;
  CurrentFolderKept& operator=(const CurrentFolderKept&) = delete;

 private:
  std::vector<wchar_t> saved_;
};

DialogAnswer ShowOpenFile(HWND owner, const DialogRequest& request) {
  const CurrentFolderKept current_folder;
  std::vector<wchar_t> file(kFileBufferLength, L'\0');
  const std::wstring filters = FilterList(request.filters);
  OPENFILENAMEW settings{};
  // NOTE: the 64-bit structure's own size; the 32-bit one's 88 makes the
  // dialog fail at once with CDERR_STRUCTSIZE.
  settings.lStructSize = sizeof(OPENFILENAMEW);
  settings.hwndOwner = owner;
  settings.lpstrFilter = request.filters.empty() ? nullptr : filters.c_str();
  settings.lpstrFile = file.data();
  settings.nMaxFile = kFileBufferLength;
  settings.lpstrInitialDir = request.start_folder.empty() ? nullptr : request.start_folder.c_str();
  settings.lpstrTitle = request.title.empty() ? nullptr : request.title.c_str();
  settings.Flags = OFN_HIDEREADONLY;
  if (::GetOpenFileNameW(&settings)) {
    return DialogAnswer{DialogOutcome::Chosen, std::wstring(file.data()), 0};
  }
  // A cancel leaves no extended error; anything else is the dialog's
  // failure, and its code is what the user can report.
  const DWORD code = ::CommDlgExtendedError();
  if (code == 0) return DialogAnswer{};
  return DialogAnswer{DialogOutcome::Failed, std::wstring(), static_cast<std::uint32_t>(code)};
}

// Selects the starting folder (passed as the browser's data) once the
// dialog exists.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM /*param*/, LPARAM data) {
  if (message != BFFM_INITIALIZED) return 0;
  const auto* start = reinterpret_cast<const wchar_t*>(data);
  if (start != nullptr && *start != L'\0') ::SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
  return 1;
}

DialogAnswer ShowFolder(HWND owner, const DialogRequest& request) {
  const ComScope com;
  std::vector<wchar_t> display_name(MAX_PATH, L'\0');
  BROWSEINFOW settings{};
  settings.hwndOwner = owner;
  settings.pszDisplayName = display_name.data();
  settings.lpszTitle = request.title.c_str();
  settings.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
  settings.lpfn = BrowseCallback;
  settings.lParam = reinterpret_cast<LPARAM>(request.start_folder.c_str());
  PIDLIST_ABSOLUTE item = ::SHBrowseForFolderW(&settings);
  if (item == nullptr) return DialogAnswer{};
  std::vector<wchar_t> path(kFolderBufferLength, L'\0');
  ::SHGetPathFromIDListW(item, path.data());
  ::CoTaskMemFree(item);
  // An item without a file-system path (a printer, the network) names
  // nothing that could be served.
  if (path[0] == L'\0') return DialogAnswer{};
  return DialogAnswer{DialogOutcome::Chosen, std::wstring(path.data()), 0};
}

}  // namespace

DialogAnswer Dialog_Show(const DialogRequest& request) {
  if (HoldsNul(request.title) || HoldsNul(request.start_folder)) {
    return DialogAnswer{DialogOutcome::Failed, std::wstring(), kDialogFailureCode};
  }
  for (const DialogFilter& filter : request.filters) {
    if (HoldsNul(filter.description) || HoldsNul(filter.patterns)) {
      return DialogAnswer{DialogOutcome::Failed, std::wstring(), kDialogFailureCode};
    }
  }
  HWND owner = ConsoleWindow();
  return request.kind == DialogKind::Folder ? ShowFolder(owner, request) : ShowOpenFile(owner, request);
}

}  // namespace platform
