# Botan 2 as the target velto::botan.
#
# By default its static library is linked into the programs. Loading the shared one costs every
# start of either program about 10 ms (its own ten thousand symbol bindings, and sqlite, tspi,
# libcrypto and bz2, which it pulls in for modules we never call): more than the editor's whole
# window takes to build, and more than `velto-config show` needs for 2,000 entries. Linked in, only
# the block ciphers, hashes and the locked allocator that we call come along, and none of those
# libraries. The price is that a Botan security update reaches the programs only with a rebuild;
# a distribution that rebuilds on its libraries' updates anyway may prefer
# -DVELTO_STATIC_BOTAN=OFF.
option(VELTO_STATIC_BOTAN "Link Botan's static library into the programs" ON)

pkg_check_modules(BOTAN2 REQUIRED IMPORTED_TARGET botan-2)
if(VELTO_STATIC_BOTAN)
    find_library(VELTO_BOTAN_ARCHIVE NAMES libbotan-2.a HINTS ${BOTAN2_LIBRARY_DIRS} NO_CACHE REQUIRED)
    add_library(velto::botan STATIC IMPORTED)
    set_target_properties(velto::botan PROPERTIES IMPORTED_LOCATION ${VELTO_BOTAN_ARCHIVE}
                                                  INTERFACE_INCLUDE_DIRECTORIES "${BOTAN2_INCLUDE_DIRS}")
else()
    add_library(velto::botan ALIAS PkgConfig::BOTAN2)
endif()
