# The hardening Debian builds its own packages with (dpkg-buildflags with hardening=+all): fortified
# libc calls, a stack protector, and a global offset table made read-only once the program is loaded.
# Sanitizer and fuzzing builds go without: the sanitizers bring checks of their own, and fortified
# calls would hide some memory accesses from them.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize" AND NOT VELTO_BUILD_FUZZ)
    add_compile_options(-fstack-protector-strong)
    # Fortified calls need an optimised build; glibc warns otherwise.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
