# Fails when PROGRAM imports at load time a library that the loader may take from beside the program: only libraries
# that Windows always loads from its system directory (its known DLLs) may stand in the import tables.
# Usage: cmake -DOBJDUMP=<objdump> -DPROGRAM=<file.exe> -P CheckImports.cmake
cmake_minimum_required(VERSION 3.25)
set(allowed advapi32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ntdll.dll ole32.dll oleaut32.dll shell32.dll
    user32.dll)

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed (${result}): ${errors}")
endif()

# Both the import and the delay-import tables name their libraries this way.
string(REGEX MATCHALL "DLL Name: [^\r\n]+" entries "${dump}")
if(NOT entries)
    message(FATAL_ERROR "no import table found in ${PROGRAM}")
endif()

set(imported)
set(refused)
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^DLL Name: *" "" name "${entry}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" name)
    list(APPEND imported ${name})
    if(NOT name IN_LIST allowed)
        list(APPEND refused ${name})
    endif()
endforeach()

list(JOIN imported " " importedText)
if(refused)
    list(JOIN refused " " refusedText)
    message(FATAL_ERROR "${PROGRAM} imports ${refusedText}, which a copy beside the program could replace; load it "
                        "from the system directory at run time instead (imports: ${importedText})")
endif()
message(STATUS "${PROGRAM} imports only system-directory libraries: ${importedText}")
