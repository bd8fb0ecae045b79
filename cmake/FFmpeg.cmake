# Imported targets for the FFmpeg DLLs that scripts/build-ffmpeg produces for this target.
set(OMBRIVOX_FFMPEG_DIR "" CACHE PATH "FFmpeg install folder for this target (printed by scripts/build-ffmpeg)")
if(NOT OMBRIVOX_FFMPEG_DIR)
    # Without a folder given, take the cached build of this target, as scripts/build-ffmpeg leaves it.
    if(DEFINED ENV{XDG_CACHE_HOME})
        set(cache "$ENV{XDG_CACHE_HOME}/ombrivox")
    else()
        set(cache "$ENV{HOME}/.cache/ombrivox")
    endif()
    file(GLOB builds "${cache}/ffmpeg-*/${CMAKE_SYSTEM_PROCESSOR}/.complete")
    if(builds)
        list(GET builds 0 marker)
        get_filename_component(OMBRIVOX_FFMPEG_DIR "${marker}" DIRECTORY)
    endif()
endif()
if(NOT EXISTS "${OMBRIVOX_FFMPEG_DIR}/include/libavformat/avformat.h")
    message(FATAL_ERROR "OMBRIVOX_FFMPEG_DIR='${OMBRIVOX_FFMPEG_DIR}' holds no FFmpeg build; run scripts/build-ffmpeg")
endif()

set(OMBRIVOX_FFMPEG_RUNTIME "")
set(dll_names "")
foreach(lib avutil swresample avcodec avformat)
    file(GLOB dll "${OMBRIVOX_FFMPEG_DIR}/bin/${lib}-*.dll")
    get_filename_component(dll_name "${dll}" NAME)
    string(APPEND dll_names "L\"${dll_name}\", ")
    set(OMBRIVOX_FFMPEG_DLL_${lib} ${dll_name})
    add_library(FFmpeg::${lib} SHARED IMPORTED)
    set_target_properties(FFmpeg::${lib} PROPERTIES
        IMPORTED_LOCATION "${dll}"
        IMPORTED_IMPLIB "${OMBRIVOX_FFMPEG_DIR}/lib/lib${lib}.dll.a"
        INTERFACE_INCLUDE_DIRECTORIES "${OMBRIVOX_FFMPEG_DIR}/include")
    # libavcodec itself imports libswresample (its Opus decoder resamples), so all four ship.
    list(APPEND OMBRIVOX_FFMPEG_RUNTIME "${dll}")
endforeach()
target_link_libraries(FFmpeg::avcodec INTERFACE FFmpeg::avutil FFmpeg::swresample)
target_link_libraries(FFmpeg::swresample INTERFACE FFmpeg::avutil)
target_link_libraries(FFmpeg::avformat INTERFACE FFmpeg::avcodec)
set(OMBRIVOX_FFMPEG_LICENSES "${OMBRIVOX_FFMPEG_DIR}/FFmpeg-LICENSE.md" "${OMBRIVOX_FFMPEG_DIR}/FFmpeg-COPYING.LGPLv2.1")

# FFmpeg for the media code. An executable that sets OMBRIVOX_DELAY_LOAD_FFMPEG maps the DLLs only when it first
# calls into them, so the program's window comes up without loading FFmpeg; everything else imports it normally.
set(delay_dir ${CMAKE_BINARY_DIR}/ffmpeg-delay)
file(MAKE_DIRECTORY ${delay_dir})
add_library(ombrivox_ffmpeg INTERFACE)
target_include_directories(ombrivox_ffmpeg INTERFACE "${OMBRIVOX_FFMPEG_DIR}/include" ${delay_dir})
# The DLL names in dependency order, for the media code's check before its first FFmpeg call.
file(CONFIGURE OUTPUT ${delay_dir}/ffmpeg_dlls.h CONTENT "#pragma once\n\ninline constexpr const wchar_t* kFFmpegDlls[] = {${dll_names}};\n")
set(delay_on "$<BOOL:$<TARGET_PROPERTY:OMBRIVOX_DELAY_LOAD_FFMPEG>>")
set(delay_declarations "")
set(delay_descriptors "")
foreach(lib avformat avcodec avutil)
    file(GLOB def "${OMBRIVOX_FFMPEG_DIR}/lib/${lib}-*.def")
    get_filename_component(dll_name "${def}" NAME_WE)
    # dlltool names the library's delay-import descriptor after the output path: relative, it is the same everywhere.
    execute_process(COMMAND ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-dlltool --input-def "${def}" --dllname
                            "${dll_name}.dll" --output-delaylib lib${lib}.delay.a
                    WORKING_DIRECTORY ${delay_dir} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "dlltool could not make a delay-load library for ${dll_name}")
    endif()
    target_link_libraries(ombrivox_ffmpeg INTERFACE "$<${delay_on}:${delay_dir}/lib${lib}.delay.a>"
                                                    "$<$<NOT:${delay_on}>:FFmpeg::${lib}>")
    string(APPEND delay_declarations "extern \"C\" const IMAGE_DELAYLOAD_DESCRIPTOR ${lib}Imports __asm__(\"__DELAY_IMPORT_DESCRIPTOR_lib${lib}_delay_a\");\n")
    string(APPEND delay_descriptors "&${lib}Imports, ")
endforeach()
# The delay-loading exe hands its descriptors to the media code, which checks the functions behind them up front.
file(CONFIGURE OUTPUT ${delay_dir}/ffmpeg_delay_imports.cpp CONTENT "#include \"media/ffmpeg_libraries.h\"\n\n${delay_declarations}\nnamespace {\n[[maybe_unused]] const bool registered = RegisterFFmpegDelayImports({${delay_descriptors}});\n}\n")
target_sources(ombrivox_ffmpeg INTERFACE "$<${delay_on}:${delay_dir}/ffmpeg_delay_imports.cpp>")
