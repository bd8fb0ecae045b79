#include "media/ffmpeg_libraries.h"

#include <cstdint>
#include <string>
#include <vector>

#include "ffmpeg_dlls.h"

namespace {

std::vector<const IMAGE_DELAYLOAD_DESCRIPTOR*>& DelayImports() {
    static std::vector<const IMAGE_DELAYLOAD_DESCRIPTOR*> descriptors;
    return descriptors;
}

// The running exe's whole path; empty when Windows cannot tell.
std::wstring ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The running exe's folder with its trailing backslash; empty when Windows cannot tell.
std::wstring ProgramFolder() {
    const std::wstring path = ProgramPath();
    const size_t separator = path.find_last_of(L'\\');
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// Where the DLLs were looked for, in the words of whichever program runs: the window or the console one.
std::wstring Advice() {
    const std::wstring exe = ProgramPath();
    const size_t slash = exe.find_last_of(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash);
    const std::wstring name = slash == std::wstring::npos ? exe : exe.substr(slash + 1);
    return L"\n\nOmbrivox needs it to read input files and looks for it beside " + name + L" in \"" + folder +
           L"\". Put the DLLs that came with Ombrivox back there, or install Ombrivox again.";
}

MediaError Failure(const std::wstring& text) {
    return {text + Advice(), true};
}

std::wstring SystemReason(DWORD error) {
    wchar_t* reason = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&reason), 0, nullptr);
    std::wstring text = L"error " + std::to_wstring(error);
    if (reason) {
        text += L": ";
        text += reason;
        LocalFree(reason);
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
            text.pop_back();
    }
    return text;
}

std::wstring Widen(const char* ascii) {
    return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii));
}

// One module's functions from one FFmpeg DLL, by the import name table the linker or dlltool made.
struct ImportList {
    const wchar_t* dll = nullptr;
    const IMAGE_THUNK_DATA* names = nullptr;
};

// The FFmpeg DLL of that name, or null when the name is not one of them.
const wchar_t* FFmpegDllNamed(const char* name) {
    for (const wchar_t* dll : kFFmpegDlls) {
        if (_wcsicmp(Widen(name).c_str(), dll) == 0)
            return dll;
    }
    return nullptr;
}

// What an image (mapped as one, its sections at their RVAs) imports from the FFmpeg DLLs in its import directory.
std::vector<ImportList> FFmpegImportsOf(const unsigned char* image) {
    std::vector<ImportList> lists;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return lists;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC)
        return lists;
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress || !directory.Size)
        return lists;
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image + directory.VirtualAddress); entry->Name;
         ++entry) {
        const wchar_t* dll = FFmpegDllNamed(reinterpret_cast<const char*>(image + entry->Name));
        const DWORD table = entry->OriginalFirstThunk ? entry->OriginalFirstThunk : entry->FirstThunk;
        if (dll && table)
            lists.push_back({dll, reinterpret_cast<const IMAGE_THUNK_DATA*>(image + table)});
    }
    return lists;
}

std::vector<ImportList> DelayedFFmpegImports() {
    std::vector<ImportList> lists;
    const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    for (const IMAGE_DELAYLOAD_DESCRIPTOR* descriptor : DelayImports()) {
        // dlltool writes relative addresses; the old absolute form is not looked into.
        if (!descriptor->Attributes.RvaBased || !descriptor->ImportNameTableRVA)
            continue;
        if (const wchar_t* dll = FFmpegDllNamed(reinterpret_cast<const char*>(image + descriptor->DllNameRVA)))
            lists.push_back({dll, reinterpret_cast<const IMAGE_THUNK_DATA*>(image + descriptor->ImportNameTableRVA)});
    }
    return lists;
}

// Finds the first function of the lists that its DLL, already loaded, does not export; false when all are there.
bool FindMissingFunction(const unsigned char* image, const std::vector<ImportList>& lists, const wchar_t*& dll,
                         std::wstring& function) {
    for (const ImportList& list : lists) {
        const HMODULE module = GetModuleHandleW(list.dll);
        if (!module)
            continue;
        for (const IMAGE_THUNK_DATA* thunk = list.names; thunk->u1.AddressOfData; ++thunk) {
            if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal)) {
                const auto ordinal = static_cast<WORD>(IMAGE_ORDINAL(thunk->u1.Ordinal));
                if (GetProcAddress(module, MAKEINTRESOURCEA(ordinal)))
                    continue;
                function = L"#" + std::to_wstring(ordinal);
            } else {
                const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
                    image + static_cast<uintptr_t>(thunk->u1.AddressOfData));
                const char* name = reinterpret_cast<const char*>(byName->Name);
                if (GetProcAddress(module, name))
                    continue;
                function = Widen(name);
            }
            dll = list.dll;
            return true;
        }
    }
    return false;
}

// True when a function of the lists is missing; `failure` then names it.
bool LacksAFunction(const unsigned char* image, const std::vector<ImportList>& lists, const wchar_t* user,
                    MediaError& failure) {
    const wchar_t* dll = nullptr;
    std::wstring function;
    if (!FindMissingFunction(image, lists, dll, function))
        return false;
    failure = Failure(std::wstring(L"Cannot use ") + dll + L": it lacks the function " + function + L" that " + user +
                      L" needs (" + SystemReason(ERROR_PROC_NOT_FOUND) + L").");
    return true;
}

// Before a DLL is loaded: the FFmpeg DLLs loaded before it export all it takes from them. Windows would refuse to
// load it and name the wrong DLL; Wine would load it with stubs that end the process when called.
bool ImportsOfNextDllAreThere(const wchar_t* name, const std::wstring& path, MediaError& failure) {
    const HMODULE mapped = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    // Not mappable: the real load below says why.
    if (!mapped)
        return true;
    // The handle of a module mapped as a resource carries flags in its low bits.
    const auto* image = reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(mapped) & ~uintptr_t(3));
    const bool missing = LacksAFunction(image, FFmpegImportsOf(image), name, failure);
    FreeLibrary(mapped);
    return !missing;
}

} // namespace

bool RegisterFFmpegDelayImports(std::initializer_list<const IMAGE_DELAYLOAD_DESCRIPTOR*> descriptors) {
    DelayImports().assign(descriptors.begin(), descriptors.end());
    return true;
}

void PreloadFFmpegLibraries() {
    LoadFFmpegLibraries();
}

bool LoadFFmpegLibraries(MediaError& failure) {
    static bool loaded = false;
    if (loaded)
        return true;
    const std::wstring folder = ProgramFolder();
    for (const wchar_t* name : kFFmpegDlls) {
        // Mapped already, as in a program that imports FFmpeg directly: every call goes to that copy.
        if (GetModuleHandleW(name))
            continue;
        // By its full path: a name alone is searched for in the current folder and on PATH too, where another
        // build of the same name would stand in for a missing one. The delay-load helper then finds it loaded.
        const std::wstring path = folder + name;
        if (!ImportsOfNextDllAreThere(name, path, failure))
            return false;
        if (LoadLibraryW(path.c_str()))
            continue;
        failure = Failure(std::wstring(L"Cannot load ") + name + L" (" + SystemReason(GetLastError()) + L").");
        return false;
    }
    // A delay-loaded function that is missing would end the process at its first call, with no word why.
    const auto* self = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    if (LacksAFunction(self, DelayedFFmpegImports(), L"ombrivox.exe", failure))
        return false;
    loaded = true;
    return true;
}
