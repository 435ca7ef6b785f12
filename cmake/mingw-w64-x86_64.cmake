# Cross build for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, for
# std::thread). TARNEL_WINDOWS_PREFIX is where scripts/windows installs the static libraries built
# for Windows (SQLite, libpq, wxWidgets, GoogleTest) and the header-only ones.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNEL_WINDOWS_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNEL_WINDOWS_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNEL_WINDOWS_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNEL_WINDOWS_HOST}-windres)
set(CMAKE_AR ${TARNEL_WINDOWS_HOST}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TARNEL_WINDOWS_HOST}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT TARNEL_WINDOWS_PREFIX AND DEFINED ENV{TARNEL_WINDOWS_PREFIX})
    set(TARNEL_WINDOWS_PREFIX $ENV{TARNEL_WINDOWS_PREFIX})
endif()
if(NOT TARNEL_WINDOWS_PREFIX)
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(TARNEL_WINDOWS_PREFIX $ENV{XDG_CACHE_HOME}/tarnel-windows/prefix)
    else()
        set(TARNEL_WINDOWS_PREFIX $ENV{HOME}/.cache/tarnel-windows/prefix)
    endif()
endif()
set(TARNEL_WINDOWS_PREFIX ${TARNEL_WINDOWS_PREFIX} CACHE PATH "Static libraries built for Windows")
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARNEL_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNEL_WINDOWS_HOST} ${TARNEL_WINDOWS_PREFIX})
set(CMAKE_PREFIX_PATH ${TARNEL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One program each, with no MinGW runtime DLLs to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The tests and tools run under Wine here.
find_program(TARNEL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(TARNEL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNEL_WINE})
endif()
# wxWidgets built with CMake installs its package file, not the wx-config the find module wants.
set(CMAKE_FIND_PACKAGE_PREFER_CONFIG ON)
