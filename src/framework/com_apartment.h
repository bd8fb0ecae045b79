#pragma once

#include <windows.h>

#include <objbase.h>

namespace kavrel {

// The calling thread's single-threaded COM apartment for as long as the owner lives. Made once where the thread
// starts: the shell's callers need COM ready (ShellExecuteExW may hand the work to a COM server), and the apartment's
// first initialisation is then the last to end, whatever a library initialises and uninitialises meanwhile.
class ComApartment {
public:
    ComApartment() : result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        if (SUCCEEDED(result))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // S_OK, S_FALSE when the thread had COM already, or the failure (RPC_E_CHANGED_MODE for a multithreaded one).
    HRESULT Result() const { return result; }

private:
    HRESULT result;
};

} // namespace kavrel
