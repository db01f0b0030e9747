# Checks that the sources under the given folders include no header of the operating system: what
# differs by system is the platform layer's (src/platform), so that a port touches it alone.
#   cmake -D FOLDERS="a;b" -P SystemHeaders.cmake
# Fails naming every file, line and header found.
set(system_headers
    # POSIX and Linux
    "unistd\\.h" "fcntl\\.h" "pwd\\.h" "grp\\.h" "termios\\.h" "signal\\.h" "dirent\\.h" "poll\\.h"
    "malloc\\.h" "dlfcn\\.h" "pthread\\.h" "spawn\\.h" "syslog\\.h" "(sys|arpa|netinet|net|linux)/[^>]+"
    # Windows
    "windows\\.h" "winsock2\\.h" "ws2tcpip\\.h" "io\\.h" "direct\\.h" "process\\.h" "conio\\.h"
    # ICU's converters: code pages are the platform's too
    "unicode/ucnv\\.h")
list(JOIN system_headers "|" alternatives)
set(pattern "^[ \t]*#[ \t]*include[ \t]*<(${alternatives})>")

set(found "")
foreach(folder IN LISTS FOLDERS)
    file(GLOB_RECURSE sources LIST_DIRECTORIES false "${folder}/*.h" "${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS lines)
            if(line MATCHES "${pattern}")
                string(APPEND found "\n  ${source}: <${CMAKE_MATCH_1}>")
            endif()
        endforeach()
    endforeach()
endforeach()

if(found)
    message(FATAL_ERROR "System headers outside the platform layer:${found}")
endif()
message(STATUS "No system headers in: ${FOLDERS}")
