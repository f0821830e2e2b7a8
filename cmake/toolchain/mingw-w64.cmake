# Cross build for 64-bit Windows with mingw-w64 (POSIX thread model, for std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVELIN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVELIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVELIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVELIN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVELIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained executables: no compiler runtime DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run through Wine.
find_program(KORVELIN_WINE NAMES wine wine64 wine-stable)
if(KORVELIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVELIN_WINE})
endif()
