#pragma once

#include "framework/handle.h"

namespace kavrel {

// Held by ombrivox.exe and ombrivox-cli.exe while they run. The installer and the uninstaller look for it (the release
// script hands them this name): files of a running copy can be neither replaced nor deleted on Windows.
constexpr wchar_t kRunningMutexName[] = L"Local\\Ombrivox-running";

// The mutex, held until the owner goes; empty when the system refused it, which changes nothing else.
ScopedHandle HoldRunningMark();

} // namespace kavrel
