# On Windows the code pages go through the system (platform/windows/CodePages.cpp); of ICU only the
# header-only UTF-8 macros (unicode/utf8.h) are used, from the headers scripts/build-windows-deps
# puts in the prefix. The targets keep the names the layers link to.
find_path(VELTO_ICU_INCLUDE_DIR unicode/utf8.h REQUIRED)
foreach(component uc i18n data)
    if(NOT TARGET ICU::${component})
        add_library(ICU::${component} INTERFACE IMPORTED)
        set_target_properties(ICU::${component} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${VELTO_ICU_INCLUDE_DIR}")
    endif()
endforeach()
