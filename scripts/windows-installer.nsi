; The per-user installer of kelvarine.exe, built on Linux by scripts/package-windows:
;   makensis -DVERSION=1.1.7 -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> windows-installer.nsi
; Installs into the user's local programs folder without elevation, adds a
; Start-menu shortcut and an uninstaller. The uninstaller removes the program,
; its shortcut, its launch-at-login value and (when asked, or with /REMOVEDATA)
; the data directory with the history.
Unicode true
Target amd64-unicode  ; the program is 64-bit, and Wine without wine32 runs only 64-bit installers
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "FileFunc.nsh"

!define PRODUCT "Kelvarine"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvarine"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Kelvarine"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetShellVarContext current
  ; A running copy would keep its files locked.
  nsExec::Exec 'taskkill /IM kelvarine.exe'
  SetOutPath "$INSTDIR"
  File "${STAGE}/kelvarine.exe"
  File "${STAGE}/WebView2Loader.dll"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\kelvarine.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kelvarine.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  nsExec::Exec 'taskkill /IM kelvarine.exe'
  Delete "$INSTDIR\kelvarine.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; Launch at login is a value named after the executable's file name.
  DeleteRegValue HKCU "${RUN_KEY}" "kelvarine.exe"
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ${un.GetParameters} $R0
  ClearErrors
  ${un.GetOptions} $R0 "/REMOVEDATA" $R1
  IfErrors 0 remove_data
  ; Silent uninstalls keep the history unless /REMOVEDATA is given.
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "是否同时删除剪贴板历史和设置（$LOCALAPPDATA\${PRODUCT}）？" /SD IDNO IDNO done
  remove_data:
  RMDir /r "$LOCALAPPDATA\${PRODUCT}"
  done:
SectionEnd
