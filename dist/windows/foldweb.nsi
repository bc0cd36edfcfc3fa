; The Windows installer: foldweb.exe for the current user alone, with a
; Start-menu shortcut, "Open with foldweb" on folders and an entry in the
; system's list of installed programs. Built by the Windows build
; (cmake/Install.cmake), which passes:
;   VERSION  the program's version (MAJOR.MINOR.PATCH)
;   STAGE    the folder holding foldweb.exe, README.txt and LICENSE
;   ICON     the program's .ico
;   OUTFILE  the installer to write
; Silent: setup.exe /S [/D=FOLDER], uninstall.exe /S.

; A 64-bit installer for a 64-bit program; it also runs where only 64-bit
; programs do (Wine without its 32-bit part).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestSupportedOS all

!include MUI2.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\foldweb"
!define FOLDER_VERB "Software\Classes\Directory\shell\foldweb"
!define BACKGROUND_VERB "Software\Classes\Directory\Background\shell\foldweb"

Name "foldweb ${VERSION}"
OutFile "${OUTFILE}"
; Per user: no administrator rights, and nothing shared with other users.
InstallDir "$LOCALAPPDATA\Programs\foldweb"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "foldweb ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "foldweb"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "foldweb setup"
VIAddVersionKey /LANG=1033 "CompanyName" "The foldweb developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 The foldweb developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A running foldweb.exe can be neither replaced nor removed. Rather than go
; on without it (an old program left in place, or one no menu knows of),
; ask for it to be stopped; silent, end with status 2 having changed nothing.
!macro STOP_UNLESS_REMOVABLE WHAT
  retry:
  ClearErrors
  Delete "$INSTDIR\foldweb.exe"
  IfErrors 0 removable
    MessageBox MB_RETRYCANCEL|MB_ICONSTOP "foldweb is running. Stop it (Ctrl+C, or close its window), then choose Retry to ${WHAT}." \
      /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort
  removable:
!macroend

Section
  !insertmacro STOP_UNLESS_REMOVABLE "install it"
  SetOutPath "$INSTDIR"
  File "${STAGE}/foldweb.exe"
  File "${STAGE}/README.txt"
  File "${STAGE}/LICENSE"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\foldweb.lnk" "$INSTDIR\foldweb.exe" "" "$INSTDIR\foldweb.exe" 0 \
    SW_SHOWNORMAL "" "Serve a folder's pages to your browser"

  ; Explorer runs the command with the folder for %1 (a folder's menu) or
  ; %V (the empty space of a folder window).
  WriteRegStr HKCU "${FOLDER_VERB}" "" "Open with foldweb"
  WriteRegStr HKCU "${FOLDER_VERB}" "Icon" "$INSTDIR\foldweb.exe,0"
  WriteRegStr HKCU "${FOLDER_VERB}\command" "" '"$INSTDIR\foldweb.exe" "%1"'
  WriteRegStr HKCU "${BACKGROUND_VERB}" "" "Open with foldweb"
  WriteRegStr HKCU "${BACKGROUND_VERB}" "Icon" "$INSTDIR\foldweb.exe,0"
  WriteRegStr HKCU "${BACKGROUND_VERB}\command" "" '"$INSTDIR\foldweb.exe" "%V"'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "foldweb"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The foldweb developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\foldweb.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Only what the installer put there: pages and logs foldweb kept in the
; temporary folder stay, and so does anything the user added to its folder
; (the folder then stays too).
Section "Uninstall"
  !insertmacro STOP_UNLESS_REMOVABLE "remove it"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\foldweb.lnk"

  DeleteRegKey HKCU "${FOLDER_VERB}"
  DeleteRegKey HKCU "${BACKGROUND_VERB}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The keys above them, when writing ours made them and nothing else uses
  ; them now.
  DeleteRegKey /ifempty HKCU "Software\Classes\Directory\Background\shell"
  DeleteRegKey /ifempty HKCU "Software\Classes\Directory\Background"
  DeleteRegKey /ifempty HKCU "Software\Classes\Directory\shell"
  DeleteRegKey /ifempty HKCU "Software\Classes\Directory"
SectionEnd

Function un.onUninstSuccess
  IfSilent 0 +2
    Call un.RemoveTempCopy
FunctionEnd

Function un.onUninstFailed
  IfSilent 0 +2
    Call un.RemoveTempCopy
FunctionEnd

; With a window, once the user has closed it.
Function un.onGUIEnd
  Call un.RemoveTempCopy
FunctionEnd

; The uninstaller runs from a copy of itself in the temporary folder (so
; that it can remove its own file), and a running program cannot remove
; itself: a hidden console removes the copy and its folder once it has
; ended, trying for about a minute. Run in place (_?=FOLDER), there is no copy.
Function un.RemoveTempCopy
  StrLen $0 "$TEMP\~nsu"
  StrCpy $1 "$EXEDIR" $0
  StrCmp $1 "$TEMP\~nsu" 0 done
    ; Its working folder must be elsewhere, or the folder stays.
    SetOutPath "$TEMP"
    ExecShell "open" "$SYSDIR\cmd.exe" '/d /q /c for /l %i in (1,1,60) do (del /f /q "$EXEPATH" 2>nul & rd "$EXEDIR" 2>nul & (if not exist "$EXEDIR" exit) & ping -n 2 127.0.0.1 >nul)' SW_HIDE
  done:
FunctionEnd
