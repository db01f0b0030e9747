# Cross-builds for 64-bit Windows with Debian's MinGW-w64 GCC (posix threads, for std::thread and
# std::mutex), against the static libraries scripts/build-windows-deps puts in one prefix. Tests
# run through Wine.
#
#     cmake --preset windows -DVELTO_WINDOWS_PREFIX=<prefix printed by build-windows-deps>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELTO_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELTO_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELTO_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${VELTO_MINGW_HOST}-windres)
set(CMAKE_AR ${VELTO_MINGW_HOST}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${VELTO_MINGW_HOST}-ranlib CACHE FILEPATH "")

# Try-compiles see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELTO_WINDOWS_PREFIX)
if(NOT VELTO_WINDOWS_PREFIX AND DEFINED ENV{VELTO_WINDOWS_PREFIX})
    set(VELTO_WINDOWS_PREFIX $ENV{VELTO_WINDOWS_PREFIX})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${VELTO_MINGW_HOST} ${VELTO_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The host's .pc files must not leak in.
set(ENV{PKG_CONFIG_LIBDIR} "${VELTO_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The GCC runtime linked in: no DLLs to ship beside the programs (the stack protector would
# otherwise pull in libssp-0.dll).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")

set(CMAKE_CROSSCOMPILING_EMULATOR env;WINEDEBUG=-all;wine)

# The prefix holds a static libcrypto: FindOpenSSL then adds the system libraries it calls
# (ws2_32, crypt32).
set(OPENSSL_USE_STATIC_LIBS TRUE)
