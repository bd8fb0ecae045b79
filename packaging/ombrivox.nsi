; The per-user installer. makensis gets VERSION, ARCH (i686 or x86_64), FILES_NSH (the file list macros), SIZE_KB
; and OUTFILE.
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

Page directory "" "" RefuseWhileRunning
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The files are listed one by one so that the uninstaller removes exactly these and nothing the user put beside them.
!include "${FILES_NSH}"
!include "LogicLib.nsh"

; Windows can neither replace nor delete the files of a running copy: setup and uninstall ask for it to be closed
; first, and change nothing while it runs (silently they end with exit code 2). A copy runs from the installed files
; when one of its programs cannot be opened for writing (Windows refuses that for an image that runs, in any session
; and for any user); copies run from other folders do not count.
!macro RefuseWhileRunning un
Function ${un}ImageRuns
    ; $R0: the program's path. $R1 becomes 1 when it runs.
    ; GENERIC_WRITE, sharing everything, OPEN_EXISTING: nothing is written and nothing is made.
    System::Call 'kernel32::CreateFileW(w R0, i 0x40000000, i 7, p 0, i 3, i 0x80, p 0) p.r0 ?e'
    Pop $1
    ${If} $0 P<> -1
        System::Call 'kernel32::CloseHandle(p r0)'
    ${ElseIf} $1 = 32
        StrCpy $R1 1
    ${EndIf}
FunctionEnd

Function ${un}RefuseWhileRunning
    retry:
    StrCpy $R1 0
    StrCpy $R0 "$INSTDIR\ombrivox.exe"
    Call ${un}ImageRuns
    StrCpy $R0 "$INSTDIR\ombrivox-cli.exe"
    Call ${un}ImageRuns
    ${If} $R1 = 0
        Return
    ${EndIf}
    ${If} ${Silent}
        SetErrorLevel 2
        Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Ombrivox is running from $INSTDIR. Close it, then choose Retry." IDRETRY retry
    SetErrorLevel 2
    Quit
FunctionEnd
!macroend
!insertmacro RefuseWhileRunning ""
!insertmacro RefuseWhileRunning "un."

Function .onInit
    Call RefuseWhileRunning
FunctionEnd

Function un.onInit
    Call un.RefuseWhileRunning
FunctionEnd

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
    ; A file still there (held open by another program) keeps the uninstaller and the Apps entry, so that what is left
    ; can be uninstalled later.
    StrCpy $0 0
    !insertmacro ProgramFilesRemain
    ${If} $0 = 1
        SetErrorLevel 2
        DetailPrint "Some of Ombrivox's files are in use and stay in $INSTDIR."
        ${IfNot} ${Silent}
            MessageBox MB_OK|MB_ICONEXCLAMATION "Some of Ombrivox's files are in use and could not be removed. Close the programs that use them and uninstall Ombrivox again."
        ${EndIf}
        Return
    ${EndIf}
    Delete "$INSTDIR\uninstall.exe"
    ; Not recursive: outputs the user saved here stay, and so does the folder then.
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Ombrivox.lnk"
    DeleteRegKey HKCU "${KEY}"
    ; The saved launcher folder (HKCU\Software\Kavrel BBS) is the user's and stays.
SectionEnd
