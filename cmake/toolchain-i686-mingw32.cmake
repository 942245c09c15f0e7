# Cross-build for 32-bit Windows with mingw-w64 (posix threads, as GoogleTest needs std::thread).
# Everything links statically, so no mingw DLL has to sit beside an executable.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(HV_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${HV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${HV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests (and GoogleTest's discovery) run under Wine; the wrapper picks the build's private prefix, keeps what a test
# leaves running from holding CTest's output, and starts a program again only when Wine failed to start it.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
