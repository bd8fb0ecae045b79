// Stands in for rstrtmgr.dll in the installer test, as Wine's own finds no process at all. Every session lists
// OMBRIVOX_FAKE_RM_PROCESSES made-up processes ("Holder 1" with process id 1001, "Holder 2" with 1002, ...) as using
// the registered files, laid out by the SDK's RM_PROCESS_INFO, and appends each registered file's name to the UTF-8
// file OMBRIVOX_FAKE_RM_LOG, one a line.
#include <windows.h>

#include <restartmanager.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr DWORD kSession = 1;
constexpr DWORD kFirstProcessId = 1001;

UINT ListedProcesses() {
    const char* count = std::getenv("OMBRIVOX_FAKE_RM_PROCESSES");
    return count ? static_cast<UINT>(std::strtoul(count, nullptr, 10)) : 0;
}

void Log(LPCWSTR name) {
    const char* path = std::getenv("OMBRIVOX_FAKE_RM_LOG");
    if (!path)
        return;
    std::string bytes(WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, -1, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.back() = '\n';
    if (FILE* log = std::fopen(path, "ab")) {
        std::fwrite(bytes.data(), 1, bytes.size(), log);
        std::fclose(log);
    }
}

} // namespace

extern "C" {

__declspec(dllexport) DWORD WINAPI RmStartSession(DWORD* session, DWORD, WCHAR sessionKey[]) {
    *session = kSession;
    sessionKey[0] = L'\0';
    return ERROR_SUCCESS;
}

__declspec(dllexport) DWORD WINAPI RmRegisterResources(DWORD session, UINT fileCount, LPCWSTR fileNames[], UINT,
                                                       RM_UNIQUE_PROCESS[], UINT, LPCWSTR[]) {
    if (session != kSession)
        return ERROR_INVALID_HANDLE;
    for (UINT i = 0; i < fileCount; ++i)
        Log(fileNames[i]);
    return ERROR_SUCCESS;
}

__declspec(dllexport) DWORD WINAPI
    RmGetList(DWORD session, UINT* needed, UINT* count, RM_PROCESS_INFO processes[], LPDWORD rebootReasons) {
    if (session != kSession)
        return ERROR_INVALID_HANDLE;
    *needed = ListedProcesses();
    *rebootReasons = RmRebootReasonNone;
    if (*count < *needed)
        return ERROR_MORE_DATA;
    *count = *needed;
    for (UINT i = 0; i < *count; ++i) {
        processes[i] = RM_PROCESS_INFO{};
        processes[i].Process.dwProcessId = kFirstProcessId + i;
        // A start time that is not zero, so that a name read from the wrong offset shows.
        GetSystemTimeAsFileTime(&processes[i].Process.ProcessStartTime);
        std::swprintf(processes[i].strAppName, CCH_RM_MAX_APP_NAME + 1, L"Holder %u", i + 1);
        processes[i].ApplicationType = RmUnknownApp;
    }
    return ERROR_SUCCESS;
}

__declspec(dllexport) DWORD WINAPI RmEndSession(DWORD session) {
    return session == kSession ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
}
