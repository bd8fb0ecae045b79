; The per-user installer. makensis gets VERSION, ARCH (i686 or x86_64), FILES_NSH (the file list macros and their
; count), SIZE_KB and OUTFILE.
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
; A file that cannot be written stops setup (Retry or Cancel; silently Cancel) instead of being skipped, which would
; leave files of two versions side by side and still end with exit code 0.
AllowSkipFiles off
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

!macro DeleteProgramFile NAME
    Delete "$INSTDIR\${NAME}"
!macroend

; Sets $0 to 1 when the file is still there.
!macro ProgramFileRemains NAME
    ${If} ${FileExists} "$INSTDIR\${NAME}"
        StrCpy $0 1
    ${EndIf}
!macroend

; Windows can neither replace nor delete the files of a running copy, nor those another program holds open: setup
; and uninstall ask for them to be closed first, and change nothing while they are open (silently they end with exit
; code 2). The Restart Manager names the processes that use any installed file, as Microsoft asks of installers.
; Where it names none, or cannot be asked, a copy runs from the installed files when one of its programs cannot be
; opened for writing (Windows refuses that for an image that runs, in any session and for any user, and for a file
; held without write sharing); a read-only program is refused with access denied, not a sharing violation, and does
; not count. Copies run from other folders do not count either. Any other file that cannot be written stops setup
; at that file (AllowSkipFiles off).
!define ERROR_MORE_DATA 234
; RM_PROCESS_INFO: process id and start FILETIME (12 bytes), strAppName WCHAR[256], strServiceShortName WCHAR[64],
; then four 4-byte fields; no pointer in it, so 668 bytes with 4-byte alignment in the i686 and the x86_64 build alike.
!define RM_PROCESS_INFO_SIZE 668
!define RM_APP_NAME_CHARS 256
!define /math RM_FILES_POINTERS_SIZE ${PROGRAM_FILE_COUNT} * ${NSIS_PTR_SIZE}
!define /math RM_FILE_NAME_SIZE ${NSIS_MAX_STRLEN} * 2
!define /math RM_FILE_NAMES_SIZE ${PROGRAM_FILE_COUNT} * ${RM_FILE_NAME_SIZE}
!define /math RM_FILES_SIZE ${RM_FILES_POINTERS_SIZE} + ${RM_FILE_NAMES_SIZE}

; Adds "$INSTDIR\NAME", when it is there, to the Restart Manager's file list at $5: $6 pointers to the names stored
; after them, ${RM_FILE_NAME_SIZE} bytes each.
!macro ListProgramFileForRm NAME
    ${If} ${FileExists} "$INSTDIR\${NAME}"
        StrCpy $2 "$INSTDIR\${NAME}"
        IntPtrOp $3 $6 * ${RM_FILE_NAME_SIZE}
        IntPtrOp $3 $3 + ${RM_FILES_POINTERS_SIZE}
        IntPtrOp $3 $5 + $3
        System::Call '*$3(&w${NSIS_MAX_STRLEN} r2)'
        IntPtrOp $4 $6 * ${NSIS_PTR_SIZE}
        IntPtrOp $4 $5 + $4
        System::Call '*$4(p r3)'
        IntOp $6 $6 + 1
    ${EndIf}
!macroend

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

Function ${un}ProcessesUsingFiles
    ; $R2 becomes one line "name (process id)" for each process the Restart Manager finds using an installed file,
    ; and stays empty when it finds none or cannot be asked.
    StrCpy $R2 ""
    ; The session key needs CCH_RM_SESSION_KEY + 1 characters; System's output buffer has NSIS_MAX_STRLEN.
    System::Call 'rstrtmgr::RmStartSession(*i .r1, i 0, w .r2) i.r0'
    ; System leaves "error", not a number, when the DLL or the function cannot be loaded.
    ${If} $0 != 0
        Return
    ${EndIf}
    System::Alloc ${RM_FILES_SIZE}
    Pop $5
    StrCpy $6 0
    !insertmacro ForEachProgramFile ListProgramFileForRm
    ; Microsoft asks for one registration of all the files rather than one call per file.
    System::Call 'rstrtmgr::RmRegisterResources(i r1, i r6, p r5, i 0, p 0, i 0, p 0) i.r0'
    System::Free $5
    ${If} $0 == 0
    ${AndIf} $6 > 0
        ; Processes can start between two calls: ERROR_MORE_DATA is asked again, with room for what it needed.
        StrCpy $7 8
        ${For} $R3 1 3
            IntOp $0 $7 * ${RM_PROCESS_INFO_SIZE}
            System::Alloc $0
            Pop $5
            System::Call 'rstrtmgr::RmGetList(i r1, *i .r3, *i r7 r4, p r5, *i 0) i.r0'
            ${If} $0 != ${ERROR_MORE_DATA}
                ${ExitFor}
            ${EndIf}
            System::Free $5
            StrCpy $5 0
            IntOp $7 $3 + 8
        ${Next}
        ${If} $0 == 0
            ${For} $6 1 $4
                IntOp $3 $6 - 1
                IntOp $3 $3 * ${RM_PROCESS_INFO_SIZE}
                IntPtrOp $3 $5 + $3
                ; The process id, its start time (skipped) and strAppName.
                System::Call '*$3(i .r2, &v8, &w${RM_APP_NAME_CHARS} .r8)'
                StrCpy $R2 "$R2    $8 (process $2)$\r$\n"
            ${Next}
        ${EndIf}
        ${If} $5 != 0
            System::Free $5
        ${EndIf}
    ${EndIf}
    System::Call 'rstrtmgr::RmEndSession(i r1)'
FunctionEnd

Function ${un}RefuseWhileRunning
    retry:
    Call ${un}ProcessesUsingFiles
    ${If} $R2 != ""
        StrCpy $R2 "Ombrivox is running from $INSTDIR, or another program uses its files:$\r$\n$\r$\n$R2$\r$\nClose them, then choose Retry."
    ${Else}
        ; An empty list is no proof: Wine's rstrtmgr answers every call with success and no process, and the Restart
        ; Manager may miss a holder it cannot inspect. A program that cannot be opened for writing still counts.
        StrCpy $R1 0
        StrCpy $R0 "$INSTDIR\ombrivox.exe"
        Call ${un}ImageRuns
        StrCpy $R0 "$INSTDIR\ombrivox-cli.exe"
        Call ${un}ImageRuns
        ${If} $R1 = 0
            Return
        ${EndIf}
        StrCpy $R2 "Ombrivox is running from $INSTDIR, or another program holds its files open. Close it, then choose Retry."
    ${EndIf}
    ${If} ${Silent}
        SetErrorLevel 2
        Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$R2" IDRETRY retry
    SetErrorLevel 2
    Quit
FunctionEnd
!macroend
!insertmacro RefuseWhileRunning ""
!insertmacro RefuseWhileRunning "un."

Function .onInit
    Call RefuseWhileRunning
FunctionEnd

; A file that could not be written (AllowSkipFiles off) stopped setup part-way: the files before it are new, the
; rest, the uninstaller and the Apps list entry as they were. Silently the exit code says so.
Function .onInstFailed
    SetErrorLevel 2
    ${IfNot} ${Silent}
        MessageBox MB_OK|MB_ICONSTOP "Setup could not write all of Ombrivox's files in $INSTDIR and stopped part-way; the last line of the details names the file. Ombrivox may not work until setup has finished: close the program that uses that file, then run setup again."
    ${EndIf}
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
    !insertmacro ForEachProgramFile DeleteProgramFile
    ; A file still there (held open by another program) keeps the uninstaller and the Apps entry, so that what is left
    ; can be uninstalled later.
    StrCpy $0 0
    !insertmacro ForEachProgramFile ProgramFileRemains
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
