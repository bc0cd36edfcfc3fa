#include "platform/launch.h"
#include "platform/launch_results.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace platform {

namespace {

// How long a started program may run before it counts as launched; its
// early exit status tells whether it failed.
constexpr DWORD kStartWaitMs = 2000;

// The longest command line the system takes, its terminator included.
constexpr std::size_t kCommandLineLimit = 32767;

bool HoldsNul(const std::wstring& text) { return text.find(L'\0') != std::wstring::npos; }

// COM for the calling thread while the object lives: the shell may hand an
// item to a handler that needs it. A thread that already has COM in another
// mode keeps it.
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

// One argument as the C run-time's command-line parser reads it back:
// quoted when it holds blanks or quotes or is empty, backslashes doubled
// only where they come before a quote.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

int ResultOfExit(DWORD code) {
  switch (code) {
    case 0:
      return kLaunched;
    case 2:
      return kFileNotFound;
    case 3:
      return kNoAssociation;
    default:
      return kGenericError;
  }
}

// The shell's result for a program that could not be started.
int ResultOfStartError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return kFileNotFound;
    case ERROR_ACCESS_DENIED:
      return kAccessDenied;
    case ERROR_BAD_FORMAT:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      return kInvalidProgram;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kNoMemory;
    default:
      return kGenericError;
  }
}

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// The device that reads as empty and swallows writes, as a handle the
// started program may inherit.
HANDLE OpenNulDevice() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                       OPEN_EXISTING, 0, nullptr);
}

// The list of handles a started program inherits: only the ones named, so
// the listener's sockets and open files stay with the server. Should the
// list not be made, the program is started without it.
class InheritList {
 public:
  explicit InheritList(HANDLE handle) : handle_(handle) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (size == 0 || !::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    list_ = list;
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_, sizeof handle_,
                                     nullptr, nullptr)) {
      ::DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~InheritList() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  HANDLE handle_;
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

bool HasExtension(const std::wstring& path, const wchar_t* extension) {
  const std::size_t length = ::wcslen(extension);
  return path.size() > length &&
         ::CompareStringOrdinal(path.c_str() + path.size() - length, static_cast<int>(length), extension, -1,
                                TRUE) == CSTR_EQUAL;
}

}  // namespace

int Launch_Open(const std::wstring& target) {
  // The system's text ends at a NUL; cutting the target there would open
  // something else.
  if (HoldsNul(target)) return kGenericError;
  // NOTE: the shell opens the current folder for an empty name.
  if (target.empty()) return kFileNotFound;
  const ComScope com;
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32 ? kLaunched : static_cast<int>(result);
}

int Launch_Shell(const ShellRequest& request) {
  // Nothing named: there is nothing the shell could find.
  if (request.item == nullptr) return kFileNotFound;
  const ComScope com;
  const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
      nullptr, request.verb, request.item, request.parameters, request.directory, request.show));
  return result > 32 ? kLaunched : static_cast<int>(result);
}

int Launch_Run(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  // No file name holds a quote, and the program's name is read up to the
  // next one.
  if (program.empty() || HoldsNul(program) || program.find(L'"') != std::wstring::npos) return kFileNotFound;
  std::wstring line = L"\"" + program + L"\"";
  for (const std::wstring& argument : arguments) {
    if (HoldsNul(argument)) return kGenericError;
    line += L' ';
    AppendQuoted(line, argument);
  }
  if (line.size() >= kCommandLineLimit) return kGenericError;

  const Handle nul(OpenNulDevice());
  if (!nul.valid()) return ResultOfStartError(::GetLastError());
  const InheritList inherit(nul.get());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nul.get();
  startup.StartupInfo.hStdOutput = nul.get();
  startup.StartupInfo.hStdError = nul.get();
  startup.lpAttributeList = inherit.get();
  // A group of its own: Ctrl+C at the server's console does not reach it.
  // No console window: what a console program writes is discarded anyway.
  DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW;
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  if (inherit.get() != nullptr) {
    flags |= EXTENDED_STARTUPINFO_PRESENT;
    startup.StartupInfo.cb = sizeof startup;
  }

  PROCESS_INFORMATION started{};
  // The program's path is given apart from the line, so it is never
  // searched for and never read from the line's first word.
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &startup.StartupInfo, &started)) {
    return ResultOfStartError(::GetLastError());
  }
  const Handle process(started.hProcess);
  const Handle thread(started.hThread);
  if (::WaitForSingleObject(process.get(), kStartWaitMs) != WAIT_OBJECT_0) return kLaunched;
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) return kLaunched;
  return ResultOfExit(code);
}

bool Launch_IsProgram(const std::wstring& path) {
  if (path.empty() || HoldsNul(path)) return false;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  // NOTE: batch files (.bat, .cmd) run too, but through the command
  // interpreter, which reads its own meaning into an argument's quotes and
  // percent signs: they are not taken for programs.
  return HasExtension(path, L".exe") || HasExtension(path, L".com");
}

}  // namespace platform
