# Every third-party library comes from Debian's packages (see scripts/setup.sh). Targets are
# imported once here so each library links only what it uses.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n data)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem thread system chrono iostreams)

pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBICAL REQUIRED IMPORTED_TARGET libical)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)

# minizip's pkg-config include folder would hide libzip's <zip.h>: link it by hand and include
# <minizip/unzip.h>.
find_library(MINIZIP_LIBRARY NAMES minizip REQUIRED)
add_library(velmoor_minizip INTERFACE)
target_link_libraries(velmoor_minizip INTERFACE ${MINIZIP_LIBRARY} ZLIB::ZLIB)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core)
# The UI framework's tests: QtTest for the model tests, Qt Quick Test for the views.
find_package(Qt6 6.4 REQUIRED COMPONENTS Gui Qml Quick Test QuickTest)

find_package(GTest)
if(VELMOOR_BENCH)
  find_package(benchmark REQUIRED)
endif()
