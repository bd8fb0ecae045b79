#pragma once

#include <windows.h>

#include <utility>

namespace kavrel {

// Owns one kernel handle; Win32 reports "none" as null or as INVALID_HANDLE_VALUE depending on the call, so both
// count as empty.
class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) : value(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ScopedHandle(ScopedHandle&& other) noexcept : value(std::exchange(other.value, nullptr)) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        Reset(std::exchange(other.value, nullptr));
        return *this;
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ~ScopedHandle() { Reset(); }

    HANDLE Get() const { return value; }
    explicit operator bool() const { return value != nullptr; }
    void Reset(HANDLE handle = nullptr) {
        if (value)
            CloseHandle(value);
        value = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }

private:
    HANDLE value = nullptr;
};

} // namespace kavrel
