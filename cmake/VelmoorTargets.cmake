# Helpers that give every library, test suite, benchmark and fuzz target the same shape.
# Sources are picked up by folder, so adding a file never means editing a list.

# Test programs are linked as fixed-address executables: a position-independent one spends most of
# its start-up relocating the sanitizers' metadata of every global (hundreds of thousands of
# relocations), and ctest starts test programs many times.
function(_velmoor_fast_start name)
  target_link_options(${name} PRIVATE -no-pie)
endfunction()

# Unity builds: the sources of a library (and of a test program) are compiled in batches of this
# many files per translation unit, so the shared headers are parsed once per batch. Two .cpp
# files of one library must therefore not define the same name in an anonymous namespace or as a
# static function: give them distinct names or a named namespace. 0 compiles file by file.
# A library's files share more of their headers than a test program's, so they go in larger
# batches: a fifth less compile work than batches of eight, which the test programs keep.
set(VELMOOR_UNITY_BATCH 8 CACHE STRING "Source files per unity translation unit (0: no unity build)")
set(VELMOOR_LIBRARY_UNITY_BATCH 16 CACHE STRING "Source files per unity translation unit of a library")
function(_velmoor_unity name)
  set(_batch ${VELMOOR_UNITY_BATCH})
  if(ARGC GREATER 1 AND VELMOOR_UNITY_BATCH GREATER 0)
    set(_batch ${ARGV1})
  endif()
  if(_batch GREATER 0)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${_batch})
  endif()
endfunction()

# The sanitizer build links its libraries as shared objects: linked statically, every one of the
# hundred test and fuzz-replay programs carries its own copy of the instrumented code and its
# sanitizer metadata, and the build outgrew the disk of a small CI machine.
if(VELMOOR_SANITIZE)
  set(VELMOOR_LIBRARY_KIND SHARED)
else()
  set(VELMOOR_LIBRARY_KIND STATIC)
endif()

# velmoor_library(<name> FOLDER <dir...> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# One library per top-level folder of the layout (or per store folder under stores/ and sources/).
# A library the layer list joins from several folders names all of them.
function(velmoor_library name)
  cmake_parse_arguments(ARG "" "" "FOLDER;DEPS;PRIVATE_DEPS" ${ARGN})
  # The folders must have their place in cmake/LibraryLayers.cmake, all in one library.
  set(_sources "")
  set(_headers "")
  set(_library "")
  foreach(_folder IN LISTS ARG_FOLDER)
    velmoor_layer_check_folder("${_folder}" _owner)
    if(_library STREQUAL "")
      set(_library "${_owner}")
    elseif(NOT _owner STREQUAL _library)
      message(FATAL_ERROR "${name}: the folder ${_folder}/ belongs to ${_owner}/, not to ${_library}/")
    endif()
    file(GLOB_RECURSE _folder_sources CONFIGURE_DEPENDS
      "${PROJECT_SOURCE_DIR}/${_folder}/*.cpp" "${PROJECT_SOURCE_DIR}/${_folder}/*.c")
    file(GLOB_RECURSE _folder_headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${_folder}/*.h")
    # A library nested in this folder (search/query in search) keeps its own files.
    velmoor_layer_filter("${_folder}" "${PROJECT_SOURCE_DIR}" _folder_sources)
    velmoor_layer_filter("${_folder}" "${PROJECT_SOURCE_DIR}" _folder_headers)
    list(APPEND _sources ${_folder_sources})
    list(APPEND _headers ${_folder_headers})
  endforeach()
  string(REPLACE "+" ";" _parts "${_library}")
  foreach(_part IN LISTS _parts)
    if(NOT _part IN_LIST ARG_FOLDER)
      message(FATAL_ERROR "${name}: the library ${_library}/ also takes the folder ${_part}/")
    endif()
  endforeach()
  add_library(${name} ${VELMOOR_LIBRARY_KIND} ${_sources} ${_headers})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${VELMOOR_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  _velmoor_unity(${name} ${VELMOOR_LIBRARY_UNITY_BATCH})
  if(_sources MATCHES "\\.cpp")
    target_precompile_headers(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/LibraryPrecompiled.h>")
  endif()
endfunction()

# The test programs' warnings. A unity batch includes test files into one unit, and GCC then takes
# a fixture in a file's anonymous namespace for a type of another unit's: the warning says nothing
# true there. GCC takes gtest's EXPECT and ASSERT macros under an "if" without braces for an
# ambiguous "else", though the macros' own switch binds it (clang does not warn): the framework is
# written to be used so.
set(VELMOOR_TEST_WARNINGS ${VELMOOR_WARNINGS} -Wno-subobject-linkage -Wno-dangling-else)

# The options a compiler checks a precompiled header against, the same for every test program
# and for the header's own unit: position-independent code (Qt asks for it), and the definitions
# GMime's programs compile with, which change what the system headers declare.
set(VELMOOR_TEST_PCH_OPTIONS -fPIC ${GMIME_CFLAGS_OTHER})

# The target that owns the test programs' precompiled header: an object library of one empty
# source, with the options of a test program.
function(_velmoor_test_precompiled)
  if(TARGET velmoor_test_precompiled)
    return()
  endif()
  set(_source "${PROJECT_BINARY_DIR}/velmoor_test_precompiled.cpp")
  if(NOT EXISTS "${_source}")
    file(WRITE "${_source}" "// The test programs' precompiled header is made with this unit.\n")
  endif()
  add_library(velmoor_test_precompiled OBJECT "${_source}")
  target_compile_options(velmoor_test_precompiled PRIVATE ${VELMOOR_TEST_WARNINGS} ${VELMOOR_TEST_PCH_OPTIONS})
  target_link_libraries(velmoor_test_precompiled PRIVATE velmoor_test_support)
  target_precompile_headers(velmoor_test_precompiled PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/TestPrecompiled.h")
endfunction()

# velmoor_test_suite(<name> FOLDER <dir under tests/> [SUBFOLDER <dir>] [PER_SHARD <n>] LIBS <targets...>)
# One test program per source library. ctest runs it in a few shards of about
# VELMOOR_TESTS_PER_SHARD tests each, one process per shard (cmake/RunTestShard.sh): a sanitizer
# process start costs more than most tests, so one process per TEST would spend most of the run
# starting programs. A failing shard's output names each failing TEST and its assertion.
set(VELMOOR_TESTS_PER_SHARD 25 CACHE STRING "About how many tests one ctest entry runs in one process")
function(velmoor_test_suite name)
  cmake_parse_arguments(ARG "" "FOLDER;SUBFOLDER;PER_SHARD" "LIBS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${ARG_FOLDER}/*.cpp")
  velmoor_layer_filter("${ARG_FOLDER}" "${PROJECT_SOURCE_DIR}/tests" _sources)
  # A library's tests may be split into programs: SUBFOLDER keeps only tests/<folder>/<sub>/,
  # and a suite of the whole folder leaves out the subfolders listed in tests/<folder>/SEPARATE_SUITES.
  if(ARG_SUBFOLDER)
    list(FILTER _sources INCLUDE REGEX "^${PROJECT_SOURCE_DIR}/tests/${ARG_FOLDER}/${ARG_SUBFOLDER}/")
  elseif(EXISTS "${PROJECT_SOURCE_DIR}/tests/${ARG_FOLDER}/SEPARATE_SUITES")
    file(STRINGS "${PROJECT_SOURCE_DIR}/tests/${ARG_FOLDER}/SEPARATE_SUITES" _separate)
    foreach(_sub IN LISTS _separate)
      list(FILTER _sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/tests/${ARG_FOLDER}/${_sub}/")
    endforeach()
  endif()
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_compile_options(${name} PRIVATE ${VELMOOR_TEST_WARNINGS} ${VELMOOR_TEST_PCH_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velmoor_test_support)
  _velmoor_fast_start(${name})
  _velmoor_unity(${name})
  # gtest and gmock are the heaviest headers of every test file: compiled once for all the test
  # programs, whose compile options are the same, instead of once each (a hundred megabytes each
  # under the sanitizers, more than half the build tree in all).
  _velmoor_test_precompiled()
  target_precompile_headers(${name} REUSE_FROM velmoor_test_precompiled)
  # The shard count follows the number of TEST macros, read again whenever a test file changes.
  set(_tests 0)
  foreach(_source IN LISTS _sources)
    file(STRINGS "${_source}" _macros REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
    list(LENGTH _macros _found)
    math(EXPR _tests "${_tests} + ${_found}")
  endforeach()
  # A program of long tests (whole runs, crash tests) says how many of them one process may take.
  set(_per_shard ${VELMOOR_TESTS_PER_SHARD})
  if(ARG_PER_SHARD)
    set(_per_shard ${ARG_PER_SHARD})
  endif()
  math(EXPR _shards "(${_tests} + ${_per_shard} - 1) / ${_per_shard}")
  if(_shards LESS 1)
    set(_shards 1)
  endif()
  math(EXPR _last "${_shards} - 1")
  foreach(_index RANGE ${_last})
    math(EXPR _number "${_index} + 1")
    add_test(NAME ${name}.${_number}-of-${_shards}
      COMMAND "${PROJECT_SOURCE_DIR}/cmake/RunTestShard.sh" $<TARGET_FILE:${name}> ${_index} ${_shards}
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${name}.${_number}-of-${_shards} PROPERTIES
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
  endforeach()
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
    # The replay loop is the same for every target: compiled once, not once per program.
    if(NOT TARGET velmoor_fuzz_replay_main)
      add_library(velmoor_fuzz_replay_main OBJECT "${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp")
    endif()
    add_executable(fuzz_replay_${name} ${ARG_SOURCE})
    target_link_libraries(fuzz_replay_${name} PRIVATE velmoor_fuzz_replay_main ${ARG_LIBS})
    _velmoor_fast_start(fuzz_replay_${name})
    add_test(NAME fuzz_replay.${name} COMMAND fuzz_replay_${name} "${_corpus}")
    # One core each in ./test.sh's resource file (tests/CMakeLists.txt tells why).
    set_tests_properties(fuzz_replay.${name} PROPERTIES RESOURCE_GROUPS "cores:1")
  endif()
endfunction()
