target_compile_definitions(${target} PRIVATE TAVRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
