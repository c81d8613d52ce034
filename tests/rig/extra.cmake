target_compile_definitions(${target} PRIVATE TAVRIN_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
