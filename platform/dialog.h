#pragma once
// The desktop's open-file and folder dialogs: on Windows the system's
// common dialogs, elsewhere a dialog program (zenity, else kdialog).
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class DialogKind { OpenFile, Folder };

// One entry of the open-file dialog's filter list: what the user reads, and
// its patterns in the Windows form, separated by ';' ("*.htm;*.html"), where
// "*.*" matches every file, whether its name holds a dot or not.
struct DialogFilter {
  std::wstring description;
  std::wstring patterns;
};

struct DialogRequest {
  DialogKind kind = DialogKind::OpenFile;
  std::wstring title;                 // empty leaves the dialog's own
  std::wstring start_folder;          // empty leaves the choice to the dialog
  std::vector<DialogFilter> filters;  // open-file dialog only; the first is in force
};

enum class DialogOutcome { Chosen, Cancelled, Failed };

// The error code of a dialog that could not be shown where the system gives
// no code of its own: no dialog program, no display, or a dialog program
// that failed.
inline constexpr std::uint32_t kDialogFailureCode = 0xFFFF;

// What a dialog needs to be shown, for the message given when none could be.
#ifdef _WIN32
inline constexpr const wchar_t* kDialogNeeds = L"the system's common dialogs refused it";
#else
inline constexpr const wchar_t* kDialogNeeds = L"it needs zenity or kdialog and a display";
#endif

struct DialogAnswer {
  DialogOutcome outcome = DialogOutcome::Cancelled;
  std::wstring path;             // the chosen absolute path, when Chosen
  // When Failed: the system's code for the failure (on Windows the
  // open-file dialog's extended error), else kDialogFailureCode. 0 otherwise.
  std::uint32_t error_code = 0;
};

// Shows the dialog and waits for the user. Text holding a NUL is never
// shown: Failed. On Windows the dialog is owned by the console's window when
// one can be found; Cancelled when the user cancels or the folder chosen has
// no file-system path. Elsewhere: Chosen with the path when the program
// ended with 0 and printed an absolute path; Cancelled when it ended with 1
// (or with 0 and no path); Failed otherwise: no display named in the
// environment, neither program could be started, it could not open the
// display, was killed, or answered with anything but an absolute path.
DialogAnswer Dialog_Show(const DialogRequest& request);

}  // namespace platform
