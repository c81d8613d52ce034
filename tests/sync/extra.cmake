# The LTC tests check the decoder and synthesiser against libltc, an
# independent implementation used only here and in the benchmarks.
pkg_check_modules(LTCREF REQUIRED IMPORTED_TARGET ltc)
target_link_libraries(${target} PRIVATE PkgConfig::LTCREF)
