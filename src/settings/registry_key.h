#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

// The owner of an opened registry key; the predefined roots are never put in one.
struct RegistryKeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using UniqueRegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegistryKeyCloser>;
