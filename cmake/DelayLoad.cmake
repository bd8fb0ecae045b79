# System DLLs that only a button or a dropped file needs. Under Wine (and on a cold Windows start) mapping them with
# their own imports (the file dialogs pull in the print spooler) costs more than the rest of the window's start-up,
# so the program maps each on its first call instead.
#   ombrivox_delay_load(NAME DLL "Function@argbytes" ...) makes an interface library NAME to link in place of the DLL's
#   import library; the argument bytes are the 32-bit stdcall decoration and are dropped on x86_64.
set(ombrivox_delay_dir ${CMAKE_BINARY_DIR}/delay-load)
file(MAKE_DIRECTORY ${ombrivox_delay_dir})

function(ombrivox_delay_load name dll)
    set(def ${ombrivox_delay_dir}/${name}.def)
    set(lines "LIBRARY ${dll}\nEXPORTS\n")
    foreach(export ${ARGN})
        if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
            string(REGEX REPLACE "@[0-9]+$" "" export "${export}")
        endif()
        string(APPEND lines "    ${export}\n")
    endforeach()
    file(WRITE ${def} "${lines}")
    set(library ${ombrivox_delay_dir}/lib${name}.delay.a)
    execute_process(COMMAND ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-dlltool --kill-at --input-def ${def} --dllname ${dll}
                            --output-delaylib ${library} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "dlltool could not make a delay-load library for ${dll}")
    endif()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${library})
endfunction()

ombrivox_delay_load(ombrivox_delay_comdlg32 comdlg32.dll GetOpenFileNameW@4 GetSaveFileNameW@4)
ombrivox_delay_load(ombrivox_delay_shell32 shell32.dll DragFinish@4 DragQueryFileW@16 ShellExecuteExW@4)
ombrivox_delay_load(ombrivox_delay_shlwapi shlwapi.dll PathRemoveExtensionW@4 PathRenameExtensionW@8 PathStripPathW@4)
