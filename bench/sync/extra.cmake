# libltc is the reference the LTC decoder is measured against.
pkg_check_modules(LTCBENCH REQUIRED IMPORTED_TARGET ltc)
target_link_libraries(${target} PRIVATE PkgConfig::LTCBENCH)
