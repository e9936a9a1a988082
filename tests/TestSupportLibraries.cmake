# Test support that the benchmarks build on as well as the tests, never linked into the product:
# the test main with temporary folders, and the PST builder. Included by the tests and, in a build
# without them, by the benchmarks.
include_guard(GLOBAL)

add_library(velmoor_test_support STATIC
  "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp"
  "${PROJECT_SOURCE_DIR}/tests/support/TempDir.cpp")
target_include_directories(velmoor_test_support PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(velmoor_test_support PUBLIC GTest::gtest GTest::gmock velmoor_platform)
# The test main sets up the MIME library as the program does.
target_link_libraries(velmoor_test_support PRIVATE velmoor_streams)

# Writes PST and OST files from the published layout for the PST tests, pstcat and the benchmarks.
file(GLOB _pst_builder_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/pstbuilder/*.cpp")
add_library(velmoor_pst_builder STATIC ${_pst_builder_sources})
target_include_directories(velmoor_pst_builder PUBLIC "${PROJECT_SOURCE_DIR}")
target_compile_options(velmoor_pst_builder PRIVATE ${VELMOOR_WARNINGS})
target_link_libraries(velmoor_pst_builder PUBLIC velmoor_pst ZLIB::ZLIB)
