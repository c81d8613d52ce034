# The test plug-in lives on a test LV2 path of its own inside the build tree,
# never on the system's.
set(TAVRIN_TEST_LV2 ${CMAKE_CURRENT_BINARY_DIR}/test-lv2)
add_library(tavrin_test_nan MODULE ${CMAKE_CURRENT_SOURCE_DIR}/plugins/nan.lv2/NanEffect.c)
set_target_properties(tavrin_test_nan PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY
  ${TAVRIN_TEST_LV2}/tavrin-nan.lv2)
target_link_libraries(tavrin_test_nan PRIVATE m)
foreach(ttl manifest.ttl nan.ttl)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/plugins/nan.lv2/${ttl}
    ${TAVRIN_TEST_LV2}/tavrin-nan.lv2/${ttl} COPYONLY)
endforeach()
add_dependencies(${target} tavrin_test_nan)
target_compile_definitions(${target} PRIVATE TAVRIN_TEST_LV2_PATH="${TAVRIN_TEST_LV2}")
