# The hardening Debian builds its own packages with (dpkg-buildflags with hardening=+all): fortified
# libc calls, a stack protector, and a global offset table made read-only once the program is loaded.
# Sanitizer and fuzzing builds go without: the sanitizers bring checks of their own, and fortified
# calls would hide some memory accesses from them.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize" AND NOT VELTO_BUILD_FUZZ)
    add_compile_options(-fstack-protector-strong)
    # Fortified calls need an optimised build; glibc warns otherwise.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    # A PE file sets ASLR and no-execute in its header already; the ELF options break its linker.
    # MinGW keeps the stack protector and the fortified calls in libssp, which the driver links
    # (statically, with the toolchain's -static) when the link is told about the protector.
    if(WIN32)
        add_link_options(-fstack-protector-strong)
    else()
        add_link_options(LINKER:-z,relro LINKER:-z,now)
    endif()
endif()
