#include "desktop/shell_exec.h"

#include "base/convert.h"
#include "base/file_stat.h"
#include "base/path.h"
#include "base/process_time.h"
#include "base/strings.h"
#include "platform/console.h"
#include "platform/launch.h"
#include "platform/separator.h"
#include "workdir/trace_log.h"

namespace {

// The special folders searched for a program, by their Windows ids.
constexpr std::int32_t kWindowsFolder = 36;
constexpr std::int32_t kSystemFolder = 37;
constexpr std::int32_t kProgramFilesFolder = 38;

// The shell's reason for a refusal, as one sentence; null for a result
// that has none of its own.
const wchar_t* Reason_of(int result) {
  switch (result) {
    case 0:
      return L"The operating system is out of memory or resources.";
    case 2:
      return L"The specified file was not found.";
    case 3:
      return L"The specified path was not found.";
    case 5:
      return L"The operating system denied access to the specified file.";
    case 8:
      return L"There was not enough memory to complete the operation.";
    case 11:
      return L"The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).";
    case 26:
      return L"A sharing violation occurred.";
    case 27:
      return L"The filename association is incomplete or invalid.";
    case 28:
      return L"The DDE transaction could not be completed because the request timed out.";
    case 29:
      return L"The DDE transaction failed.";
    case 30:
      return L"The DDE transaction could not be completed because other DDE transactions were being "
             L"processed.";
    case 31:
      return L"There is no application associated with the given file name extension.";
    case 32:
      return L"The specified dynamic-link library was not found.";
    default:
      return nullptr;
  }
}

wstring Message_of(int result, const wstring& file, const wstring& paramaters) {
  const wchar_t* const reason = Reason_of(result);
  return reason != nullptr ? wstring(reason) : L"Error\n" + file + L"\n" + paramaters;
}

// One line on the error stream for a refused launch, since the trace log is
// where nobody looks: what was not opened, why, and for an address what the
// user can do instead.
void Report_refusal(int result, const wstring& item) {
  const wchar_t* const reason = Reason_of(result);
  const wstring why = reason != nullptr ? wstring(reason)
                                        : L"The launch failed with error " +
                                              To_tstring(static_cast<std::uint32_t>(result), 10) + L".";
  const bool address = item.starts_with(L"http://") || item.starts_with(L"https://");
  platform::Console_WriteLine(
      platform::ConsoleStream::Err,
      address ? L"foldweb: could not open the browser: " + why + L" Open " + item + L" in your browser."
              : L"foldweb: could not open " + QuotM_Add(item, L'"') + L": " + why);
}

// The first folder of PATH that holds `name` as a program; empty when none
// does. Empty entries are skipped: the current folder was looked at first.
wstring Find_on_PATH(const wstring& name) {
  for (const wstring& folder : String_Split(TGetEnv(L"PATH"), platform::kPathListSeparator)) {
    if (folder.empty()) continue;
    const wstring candidate = Path_AddLastSP(folder, platform::kPathSeparator) + name;
    if (platform::Launch_IsProgram(candidate)) return candidate;
  }
  return wstring();
}

bool Is_bare_name(const wstring& name) { return name.find_first_of(L"\\/") == wstring::npos; }

}  // namespace

S_Exec::S_Exec()
    : Hwnd(nullptr),
      ShowCmd(1),
      OperationP(nullptr),
      FileP(nullptr),
      ParamatersP(nullptr),
      DirectoryP(nullptr) {}

S_Exec::~S_Exec() = default;

bool S_Exec::SetShowCmd(std::int32_t showCmd) {
  ShowCmd = showCmd;
  return true;
}

bool S_Exec::SetOperation(const wchar_t* operation) {
  Operation = operation;
  OperationP = Operation.c_str();
  return true;
}

bool S_Exec::SetFile(const wchar_t* file) {
  File = File_IsExist(file, false) ? wstring(file) : GetPathEXE(file);
  FileP = File.c_str();
  return true;
}

bool S_Exec::SetParamaters(const wchar_t* paramaters) {
  Paramaters = paramaters;
  ParamatersP = Paramaters.c_str();
  return true;
}

bool S_Exec::Execute() const {
  // With no file item the parameters text is the item, and no parameters go
  // with it.
  platform::ShellRequest request;
  request.verb = OperationP;
  request.item = FileP != nullptr ? FileP : ParamatersP;
  request.parameters = FileP != nullptr ? ParamatersP : nullptr;
  request.directory = DirectoryP;
  request.show = ShowCmd;
  const int result = platform::Launch_Shell(request);
  if (result > 32) return true;

  wstring message = Message_of(result, File, Paramaters);
  message += L"\nOperation=" + QuotM_Add(Operation, L'"');
  message += L"\nFile=" + QuotM_Add(File, L'"');
  message += L"\nParamaters=" + QuotM_Add(Paramaters, L'"');
  LogMessageBox(message, 0, 0);
  Report_refusal(result, request.item != nullptr ? wstring(request.item) : wstring());
  return false;
}

bool S_Exec::explorer_(const wchar_t* path) {
  SetFile(platform::kFileManager);
  SetParamaters(path);
  return Execute();
}

wstring S_Exec::GetPathEXE(const wstring& defPath) {
  // NOTE: an empty name is no program; looked up, it would name the program
  // folder itself.
  if (defPath.empty()) return defPath;
  const wchar_t sp = platform::kPathSeparator;
  wstring candidate = Path_AddLastSP(SH_GetFolderPath(kProgramFilesFolder), sp) + defPath;
  if (File_IsExist(defPath.c_str(), false)) candidate = defPath;
  if (File_IsNothing(candidate) && Is_bare_name(defPath)) {
    const wstring found = Find_on_PATH(defPath);
    if (!found.empty()) candidate = found;
  }
  if (!File_IsNothing(candidate)) return candidate;

  if (Path_GetExtLow(defPath) == L"exe") {
    const wstring name = Path_GetName(defPath);
    const wstring in_windows = Path_AddLastSP(SH_GetFolderPath(kWindowsFolder), sp) + name;
    const wstring in_system = Path_AddLastSP(SH_GetFolderPath(kSystemFolder), sp) + name;
    if (!File_IsNothing(in_windows)) {
      candidate = in_windows;
    } else if (!File_IsNothing(in_system)) {
      candidate = in_system;
    }
    if (!File_IsNothing(candidate)) return candidate;
  }
  return defPath;
}

int LogMessageBox(const wstring& text, std::uint16_t /*nType*/, std::uint16_t /*nIDHelp*/) {
  return Vantre_Trace(wstring(text.c_str())) ? 1 : 0;
}
