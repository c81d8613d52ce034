# The M4A import test makes its AAC file with libavcodec and libavformat.
target_link_libraries(${target} PRIVATE PkgConfig::AVLIBS)
