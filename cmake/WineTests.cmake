# Test executables run under 64-bit Wine in a prefix private to this build folder, finding the FFmpeg DLLs
# through WINEPATH.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(OMBRIVOX_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
    set(OMBRIVOX_WINEPATH "Z:${OMBRIVOX_FFMPEG_DIR}/bin")
    string(REPLACE "/" "\\" OMBRIVOX_WINEPATH "${OMBRIVOX_WINEPATH}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-exec.in ${CMAKE_BINARY_DIR}/wine-exec @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-exec --capture)
endif()
