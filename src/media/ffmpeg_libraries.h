#pragma once

// The program maps the FFmpeg DLLs only when it first inspects a file. Loading them here first, in dependency
// order, names a missing or damaged one to the user; the first call into a DLL that cannot be loaded would
// otherwise end the process. True when all are loaded (then and on every later call).
bool LoadFFmpegLibraries();
