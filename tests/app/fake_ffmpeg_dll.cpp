// Stands in for an FFmpeg DLL of the same name that lacks every function but this one, as a DLL of another build or
// a damaged update would.
extern "C" __declspec(dllexport) unsigned ombrivox_fake_version() {
    return 0;
}
