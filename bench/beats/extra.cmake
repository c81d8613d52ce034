# The comparison program: generated loops with known beats, our detection next
# to aubio's (aubio-tools, run as child processes). Not a benchmark, so it is
# kept out of the benchmark program (its source is not a .cpp).
add_executable(compare_beats ${CMAKE_CURRENT_SOURCE_DIR}/beats/CompareBeats.cc)
target_link_libraries(compare_beats PRIVATE TavrinCore fmt::fmt PkgConfig::AUDIOLIBS)
