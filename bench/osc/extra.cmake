# liblo is the reference the codec is measured against; it is not linked into
# the application.
pkg_check_modules(LIBLO REQUIRED IMPORTED_TARGET liblo)
target_link_libraries(${target} PRIVATE PkgConfig::LIBLO)
