# Builds one probe of tests/layers: -D BUILD_DIR=... -D TARGET=... -D EXPECT=...
# EXPECT "builds": the build must succeed. Otherwise the build must fail, saying EXPECT.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "builds")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${TARGET} does not build:\n${output}")
    endif()
    message(STATUS "${TARGET} builds")
elseif(result EQUAL 0)
    message(FATAL_ERROR "${TARGET} built, though it includes a header internal to another layer")
elseif(NOT output MATCHES "${EXPECT}")
    message(FATAL_ERROR "${TARGET} failed, but not at the guard (\"${EXPECT}\"):\n${output}")
else()
    message(STATUS "${TARGET} refused: ${EXPECT}")
endif()
