# Helpers that give every library, test suite, benchmark and fuzz target the same shape.
# Sources are picked up by folder, so adding a file never means editing a list.

# velmoor_library(<name> FOLDER <dir> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# One library per top-level folder of the layout (or per store folder under stores/ and sources/).
function(velmoor_library name)
  cmake_parse_arguments(ARG "" "FOLDER" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/${ARG_FOLDER}/*.cpp" "${PROJECT_SOURCE_DIR}/${ARG_FOLDER}/*.c")
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${ARG_FOLDER}/*.h")
  add_library(${name} STATIC ${_sources} ${_headers})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${VELMOOR_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(_sources MATCHES "\\.cpp")
    target_precompile_headers(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/LibraryPrecompiled.h>")
  endif()
endfunction()

# velmoor_test_suite(<name> FOLDER <dir under tests/> LIBS <targets...>)
# One test program per source library; every TEST becomes its own ctest entry.
function(velmoor_test_suite name)
  cmake_parse_arguments(ARG "" "FOLDER" "LIBS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${ARG_FOLDER}/*.cpp")
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_compile_options(${name} PRIVATE ${VELMOOR_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velmoor_test_support)
  # gtest and gmock are the heaviest headers of every test file.
  target_precompile_headers(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/TestPrecompiled.h")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# velmoor_benchmark(<name> SOURCES <files...> LIBS <targets...>)
function(velmoor_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY VELMOOR_BENCHMARKS ${name})
endfunction()

# velmoor_fuzz_target(<name> SOURCE <file> LIBS <targets...>)
# The libFuzzer program is built only with VELMOOR_FUZZ (clang); the replay program is always
# built and runs the target's seed corpus (fuzz/corpus/<name>/) as an ordinary test, so a crash
# that was fixed stays fixed.
function(velmoor_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  set(_corpus "${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}")
  if(VELMOOR_FUZZ)
    add_executable(fuzz_${name} ${ARG_SOURCE})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
  endif()
  if(VELMOOR_TESTS)
    add_executable(fuzz_replay_${name} ${ARG_SOURCE} "${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp")
    target_link_libraries(fuzz_replay_${name} PRIVATE ${ARG_LIBS})
    add_test(NAME fuzz_replay.${name} COMMAND fuzz_replay_${name} "${_corpus}")
  endif()
endfunction()
