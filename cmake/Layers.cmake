# The layers protection <- config <- {app, cli}, one library target each, with src/ as the include
# root: an include names its layer ("config/model/ConfigurationData.h"). The headers in a layer's
# internal/ folder are its own: each one stops the compiler unless the layer's definition is set,
# and only the layer's target, its tests and its fuzz targets set it (privately), so another layer
# cannot include one even by mistake. tests/layers proves it.

# Gives the target the internal headers of the layer.
function(velto_use_internals target layer)
    string(TOUPPER "${layer}" upper)
    target_compile_definitions(${target} PRIVATE VELTO_${upper}_INTERNALS)
endfunction()

# Declares the layer's library: its sources, its public headers, and its internal headers (kept in a
# property, so that tests/layers can check each of them).
function(velto_layer layer)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TARGET" "SOURCES;PUBLIC_HEADERS;INTERNAL_HEADERS")
    set(target ${arg_TARGET})
    if(NOT target)
        set(target ${layer})
    endif()
    list(TRANSFORM arg_INTERNAL_HEADERS PREPEND internal/ OUTPUT_VARIABLE internal_paths)
    add_library(${target} STATIC ${arg_SOURCES} ${arg_PUBLIC_HEADERS} ${internal_paths})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    velto_use_internals(${target} ${layer})
    list(TRANSFORM arg_INTERNAL_HEADERS PREPEND ${layer}/internal/ OUTPUT_VARIABLE includes)
    set_target_properties(${target} PROPERTIES VELTO_LAYER ${layer} VELTO_INTERNAL_HEADERS "${includes}")
endfunction()
