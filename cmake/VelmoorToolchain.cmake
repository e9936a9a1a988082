# Compiler settings shared by every target of the build.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Boost futures with continuations must see the same thread version in every translation unit.
add_compile_definitions(BOOST_THREAD_VERSION=4)
# glib uses "signals" as a field name; Qt must not define it as a keyword where both meet.
add_compile_definitions(QT_NO_KEYWORDS)
# Boost's property tree still includes the old bind header, whose placeholders in the global
# namespace it keeps only with a note on every unit that includes it; keep them without the note.
add_compile_definitions(BOOST_BIND_GLOBAL_PLACEHOLDERS)

set(VELMOOR_WARNINGS -Wall -Wextra)
# Warnings are errors for the project's own code where CI builds it (test.sh turns this on); the
# pieces compiled from Debian's sources keep their own warnings off (-w) and are not touched.
if("$ENV{CI}" STREQUAL "true")
  set(_velmoor_werror_default ON)
else()
  set(_velmoor_werror_default OFF)
endif()
option(VELMOOR_WERROR "Treat the warnings of the project's own code as errors" ${_velmoor_werror_default})
if(VELMOOR_WERROR)
  list(APPEND VELMOOR_WARNINGS -Werror)
endif()

# lld links the large sanitizer programs in a third of the time GNU ld takes.
find_program(VELMOOR_LLD ld.lld)
if(VELMOOR_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(VELMOOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VELMOOR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Fuzzing instruments every library for coverage; only the fuzz programs link libFuzzer's main.
if(VELMOOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELMOOR_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

# Debug builds keep assertions; optimised ones drop them.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-O0 -g1)
endif()
