; The per-user installer. makensis gets VERSION, ARCH (i686 or x86_64), FILES_NSH (the file list macros), SIZE_KB and OUTFILE.
Unicode true
!if ${ARCH} == x86_64
    Target amd64-unicode
!endif

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ombrivox"

Name "Ombrivox ${VERSION}"
OutFile "${OUTFILE}"
; Per-user, as the program's manifest asks for no elevation either.
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Ombrivox"
InstallDirRegKey HKCU "${KEY}" "InstallLocation"
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "Ombrivox"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Ombrivox ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "Kavrel BBS"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The files are listed one by one so that the uninstaller removes exactly these and nothing the user put beside them.
!include "${FILES_NSH}"

Section "Ombrivox"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    !insertmacro InstallFiles
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Ombrivox.lnk" "$INSTDIR\ombrivox.exe"
    WriteRegStr HKCU "${KEY}" "DisplayName" "Ombrivox ${VERSION}"
    WriteRegStr HKCU "${KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${KEY}" "Publisher" "Kavrel BBS"
    WriteRegStr HKCU "${KEY}" "DisplayIcon" "$INSTDIR\ombrivox.exe"
    WriteRegStr HKCU "${KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    !insertmacro UninstallFiles
    Delete "$INSTDIR\uninstall.exe"
    ; Not recursive: outputs the user saved here stay, and so does the folder then.
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Ombrivox.lnk"
    DeleteRegKey HKCU "${KEY}"
    ; The saved launcher folder (HKCU\Software\Kavrel BBS) is the user's and stays.
SectionEnd
