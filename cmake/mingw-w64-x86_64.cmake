# Cross build for 64-bit Windows with the mingw-w64 compilers; programs run under wine.
#
# The posix thread model of the compilers is used, so that std::thread and std::mutex
# exist. Dependencies built for Windows (pugixml, GoogleTest and the header-only ones) are
# looked for under KESTRIX_WIN_DEPS, which scripts/windows fills.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTRIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTRIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRIX_MINGW_TRIPLE}-windres)

# try_compile runs this file again in a fresh project: pass the folder on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRIX_WIN_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${KESTRIX_MINGW_TRIPLE})
if(KESTRIX_WIN_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${KESTRIX_WIN_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own DLLs (C++ runtime, unwinder, threads) are found by wine through
# WINEPATH, as a Windows host finds them beside the program that ships them.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE _kestrix_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
  OUTPUT_VARIABLE _kestrix_winpthread OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(_kestrix_winepath)
foreach(dll ${_kestrix_libstdcxx} ${_kestrix_winpthread})
  if(IS_ABSOLUTE "${dll}")
    get_filename_component(dir "${dll}" DIRECTORY)
    list(APPEND _kestrix_winepath "${dir}")
  endif()
endforeach()
if(KESTRIX_WIN_DEPS)
  list(APPEND _kestrix_winepath "${KESTRIX_WIN_DEPS}/bin")
endif()
list(JOIN _kestrix_winepath ";" _kestrix_winepath)

# Programs of the build (test discovery, ctest) run through a small wrapper, because
# WINEPATH holds ';', which a CMake list cannot carry.
find_program(KESTRIX_WINE NAMES wine64 wine)
find_program(KESTRIX_WINESERVER NAMES wineserver)
if(KESTRIX_WINE AND KESTRIX_WINESERVER AND CMAKE_BINARY_DIR)
  set(_kestrix_prefix "${CMAKE_BINARY_DIR}/wineprefix")
  if(KESTRIX_WIN_DEPS)
    set(_kestrix_prefix "${KESTRIX_WIN_DEPS}/wineprefix")
  endif()
  file(WRITE "${CMAKE_BINARY_DIR}/kestrix-wine"
"#!/bin/sh
# Runs a Windows program of this build under wine.
export WINEPATH='${_kestrix_winepath}'
export WINEPREFIX=\"\${WINEPREFIX:-${_kestrix_prefix}}\"
export WINEDEBUG=\"\${WINEDEBUG:--all}\"
# A server that outlives each program by a minute. When this call started it, start wine's
# own services too, on no pipe: they live as long as the server and would hold the pipes of
# whoever ran the first program open (CTest reading a program's list of tests, say).
if '${KESTRIX_WINESERVER}' -p60 2>/dev/null; then
  '${KESTRIX_WINE}' cmd /c exit </dev/null >/dev/null 2>&1
fi
exec '${KESTRIX_WINE}' \"$@\"
")
  file(CHMOD "${CMAKE_BINARY_DIR}/kestrix-wine" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/kestrix-wine")
endif()
