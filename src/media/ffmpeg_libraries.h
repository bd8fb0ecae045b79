#pragma once

#include <windows.h>

#include <initializer_list>

#include "media/media_error.h"

// The program maps the FFmpeg DLLs only when it first inspects a file or opens a file dialog. Loading them here first,
// in dependency order, names a missing or damaged one to the user; the first call into a DLL that cannot be loaded, or
// that lacks a function imported from it, would otherwise end the process. True when all are loaded and every function
// the program and the DLLs import from one another is there (then and on every later call); otherwise `failure` names
// the DLL and says where it was looked for.
bool LoadFFmpegLibraries(MediaError& failure);

// The same where nobody is to be told why.
inline bool LoadFFmpegLibraries() {
    MediaError ignored;
    return LoadFFmpegLibraries(ignored);
}

// Loads them ahead of need, from the window's thread, and tells nothing of a failure: the first inspection, which
// needs them, tells it. Called before every file dialog: a dialog brings the shell's extensions into the process,
// and a thumbnail or property handler may bring its own FFmpeg DLLs of the same names. Once one is mapped, a load by
// that name alone (the delay-load helper's, the loader's for a DLL's own imports) gets it, while a load by another
// full path maps a second copy; so ours must be mapped first, by their paths beside the program.
void PreloadFFmpegLibraries();

// The delay-import descriptors that dlltool made for the program's FFmpeg imports; GNU ld leaves the header's
// delay-import entry empty, so the program names them itself (a file the build makes for the delay-loading exe).
bool RegisterFFmpegDelayImports(std::initializer_list<const IMAGE_DELAYLOAD_DESCRIPTOR*> descriptors);
