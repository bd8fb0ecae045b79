# Fails when a program links the runtime's destructor list for thread_local objects: with it, MinGW's runtime deletes
# a thread key at process exit, which can wait forever once a parallel batch's threads have ended.
#   cmake -DNM=<nm> -DPROGRAMS="a.exe;b.exe" -P CheckThreadExitKeys.cmake
foreach(program IN LISTS PROGRAMS)
    execute_process(COMMAND ${NM} ${program} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cannot list the symbols of ${program}")
    endif()
    if(symbols MATCHES "__cxa_thread_atexit")
        message(FATAL_ERROR "${program} holds a thread_local object with a destructor (__cxa_thread_atexit is linked)")
    endif()
    message(STATUS "${program}: no thread_local object with a destructor")
endforeach()
