# Pieces of our dependencies that Debian's binary packages do not give us: zstd's format-0.3
# legacy decoder, SQLite's ICU extension and pugixml's header-only form. scripts/setup.sh fetches
# Debian's source packages into a cache outside the repository; the build compiles the few files
# it needs from there into private static libraries, or into the program.

set(VELMOOR_SOURCE_CACHE "$ENV{VELMOOR_SOURCE_CACHE}")
if(NOT VELMOOR_SOURCE_CACHE)
  set(VELMOOR_SOURCE_CACHE "/var/cache/velmoor/sources")
endif()

set(_zstd_tree "${VELMOOR_SOURCE_CACHE}/libzstd/tree")
if(NOT EXISTS "${_zstd_tree}/lib/legacy/zstd_v03.c")
  message(FATAL_ERROR "zstd's source package is missing from ${VELMOOR_SOURCE_CACHE}: run scripts/setup.sh")
endif()
# error_private.c gives the decoder its error texts; the shared libzstd keeps that symbol private.
add_library(velmoor_zstd_legacy STATIC
  "${_zstd_tree}/lib/legacy/zstd_v03.c"
  "${_zstd_tree}/lib/common/error_private.c")
target_include_directories(velmoor_zstd_legacy
  PUBLIC "${_zstd_tree}/lib/legacy"
  PRIVATE "${_zstd_tree}/lib" "${_zstd_tree}/lib/common")
target_compile_definitions(velmoor_zstd_legacy PRIVATE ZSTD_LEGACY_SUPPORT=3)
set_target_properties(velmoor_zstd_legacy PROPERTIES C_VISIBILITY_PRESET hidden)
# Third-party code: its warnings are not ours to fix.
target_compile_options(velmoor_zstd_legacy PRIVATE -w)
# The v0.3 decoder adds an error code to a pointer it then never reads; that is zstd's own,
# harmless, and must not stop a sanitizer build.
if(VELMOOR_SANITIZE OR VELMOOR_FUZZ)
  target_compile_options(velmoor_zstd_legacy PRIVATE -fno-sanitize=pointer-overflow)
endif()

# pugixml compiled into every unit that reads XML (its header-only form): through the shared
# library each step of a walk over an element's children was a call, and a converted OLM contact
# or event takes dozens of steps for every field it reads.
set(_pugixml_tree "${VELMOOR_SOURCE_CACHE}/pugixml/tree")
if(NOT EXISTS "${_pugixml_tree}/src/pugixml.cpp")
  message(FATAL_ERROR "pugixml's source package is missing from ${VELMOOR_SOURCE_CACHE}: run scripts/setup.sh")
endif()
add_library(velmoor_pugixml INTERFACE)
# Ahead of the system's include folder, so that a left-over binary package's header is never
# the one read.
target_include_directories(velmoor_pugixml SYSTEM BEFORE INTERFACE "${_pugixml_tree}/src")
target_compile_definitions(velmoor_pugixml INTERFACE PUGIXML_HEADER_ONLY)

set(_sqlite_tree "${VELMOOR_SOURCE_CACHE}/sqlite3/tree")
if(NOT EXISTS "${_sqlite_tree}/ext/icu/icu.c")
  message(FATAL_ERROR "SQLite's source package is missing from ${VELMOOR_SOURCE_CACHE}: run scripts/setup.sh")
endif()
add_library(velmoor_sqlite_icu STATIC "${_sqlite_tree}/ext/icu/icu.c" "${_sqlite_tree}/ext/fts3/fts3_icu.c")
target_include_directories(velmoor_sqlite_icu PRIVATE "${_sqlite_tree}/ext/icu" "${_sqlite_tree}/ext/fts3")
# Linked into the program rather than loaded: the entry point sqlite3IcuInit registers the ICU
# functions and collations on a connection, and sqlite3Fts3IcuTokenizerModule hands out the FTS
# tokenizer "icu", which the system library does not carry.
target_compile_definitions(velmoor_sqlite_icu PRIVATE SQLITE_CORE=1 SQLITE_ENABLE_ICU=1 SQLITE_ENABLE_FTS3=1)
target_link_libraries(velmoor_sqlite_icu PUBLIC SQLite::SQLite3 ICU::uc ICU::i18n)
target_compile_options(velmoor_sqlite_icu PRIVATE -w)
set(VELMOOR_SQLITE_SOURCE_TREE "${_sqlite_tree}" CACHE INTERNAL "")

# The same two files as a loadable extension, so that the sqlite3 program and Python can open the
# program's full-text tables (tests only): its entry point registers the ICU functions and the
# tokenizer "icu" on the connection that loads it.
add_library(velmoor_sqlite_icu_extension MODULE EXCLUDE_FROM_ALL
  "${_sqlite_tree}/ext/icu/icu.c" "${_sqlite_tree}/ext/fts3/fts3_icu.c"
  "${CMAKE_CURRENT_LIST_DIR}/sqlite/VelmoorIcuExtension.c")
target_include_directories(velmoor_sqlite_icu_extension PRIVATE "${_sqlite_tree}/ext/icu" "${_sqlite_tree}/ext/fts3")
target_compile_definitions(velmoor_sqlite_icu_extension PRIVATE SQLITE_ENABLE_ICU=1 SQLITE_ENABLE_FTS3=1)
target_link_libraries(velmoor_sqlite_icu_extension PRIVATE ICU::uc ICU::i18n)
# Loaded into programs built without sanitizers, so it must carry none of the build's own.
set_target_properties(velmoor_sqlite_icu_extension PROPERTIES COMPILE_OPTIONS "-w" LINK_OPTIONS "")
# sqlite3's ".load" derives the entry point from the file name: sqlite3_velmooricu_init.
set_target_properties(velmoor_sqlite_icu_extension PROPERTIES PREFIX "" OUTPUT_NAME "velmooricu")

# The time-zone rules of the system's tzdata in ICU's form: ICU's built-in data is older than the
# system's, and every zone computation of the program goes through ICU. The platform layer points
# ICU at VELMOOR_ZONE_RULES_DIR before the first zone is made; without the file (a build without
# set-up) ICU keeps its built-in data and the program says so when it starts.
set(_icu_tzcode "${VELMOOR_SOURCE_CACHE}/icu/tree/source/tools/tzcode")
set(_tzdata_tree "${VELMOOR_SOURCE_CACHE}/tzdata/tree")
set(VELMOOR_ZONE_RULES_DIR "${CMAKE_BINARY_DIR}/data/tz" CACHE INTERNAL "")
set(VELMOOR_TZDATA_SOURCE_TREE "" CACHE INTERNAL "")
set(VELMOOR_TZDATA_VERSION "" CACHE INTERNAL "")
find_program(VELMOOR_GENRB genrb)
if(EXISTS "${_icu_tzcode}/zic.c" AND EXISTS "${_tzdata_tree}/ziguard.awk" AND EXISTS "${_tzdata_tree}/version"
   AND VELMOOR_GENRB)
  file(STRINGS "${_tzdata_tree}/version" _tzdata_version LIMIT_COUNT 1)
  set(VELMOOR_TZDATA_VERSION "${_tzdata_version}" CACHE INTERNAL "")
  set(VELMOOR_TZDATA_SOURCE_TREE "${_tzdata_tree}" CACHE INTERNAL "")
  add_custom_command(
    OUTPUT "${VELMOOR_ZONE_RULES_DIR}/zoneinfo64.res"
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/build-zone-rules.sh" "${_icu_tzcode}" "${_tzdata_tree}"
            "${CMAKE_BINARY_DIR}/zone-rules-work" "${VELMOOR_ZONE_RULES_DIR}"
    DEPENDS "${PROJECT_SOURCE_DIR}/scripts/build-zone-rules.sh" "${_tzdata_tree}/version"
            "${VELMOOR_SOURCE_CACHE}/tzdata/VERSION"
    COMMENT "Compiling the system's time-zone rules ${_tzdata_version} for ICU"
    VERBATIM)
  add_custom_target(velmoor_zone_rules ALL DEPENDS "${VELMOOR_ZONE_RULES_DIR}/zoneinfo64.res")
else()
  message(WARNING "The icu and tzdata source packages are missing from ${VELMOOR_SOURCE_CACHE} (run "
                  "scripts/setup.sh): the program will use ICU's built-in time-zone rules")
endif()
