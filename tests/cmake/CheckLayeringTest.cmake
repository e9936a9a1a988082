# cmake -DWORK=<scratch folder> -P CheckLayeringTest.cmake
# The layering check against small trees of the real folder names, run as the build runs it.
cmake_minimum_required(VERSION 3.25)
set(_cmake_dir "${CMAKE_CURRENT_LIST_DIR}/../../cmake")
include("${_cmake_dir}/VelmoorLayering.cmake")

set(_failures "")

# Which library owns a folder: "<folder>|<library, empty for none>".
set(_owners
  "platform|platform"
  "platform/mapi|platform"
  "core/log|core"
  "stores/archive/tables|stores/archive"
  "sources/vcard-ical|sources/vcard-ical"
  "search/query|search/query"
  "search/query/nodes|search/query"
  "search|search"
  "search/grammar|search"
  "ui/framework/models|ui/framework"
  "ui/finder|ui/workflows+ui/dashboard+ui/finder+ui/settings"
  "ui/dashboard/charts|ui/workflows+ui/dashboard+ui/finder+ui/settings"
  "ui/settings|ui/workflows+ui/dashboard+ui/finder+ui/settings"
  "ui/framework|ui/framework"
  "ui/chooser|ui/chooser"
  "converters/olk|converters/olk"
  "converters/olk/detail|converters/olk"
  "converters/recurrence|converters"
  "converters|converters"
  "stores|"
  "coreutils|"
  "qml|"
  "tests/support|"
  "tests/mapisim|")
foreach(_case IN LISTS _owners)
  string(REGEX REPLACE "\\|.*" "" _folder "${_case}")
  string(REGEX REPLACE "^[^|]*\\|" "" _expected "${_case}")
  velmoor_layer_of("${_folder}" _rank _library)
  if(NOT _library STREQUAL _expected)
    string(APPEND _failures "\n  ${_folder}/ belongs to \"${_library}\", expected \"${_expected}\"")
  endif()
endforeach()

# "<file>|<include line>|<expected: ok, above or beside>"
set(_cases
  "core/log/Logger.h|#include \"streams/DataStream.h\"|above"
  "streams/log/DraveneLogger.cpp|#include \"core/log/Logger.h\"|ok"
  "platform/HostPath.cpp|#include \"assets/Asset.h\"|above"
  "platform/mapi/MAPILibrary.cpp|#include \"assets/mime/CompressedRTF.h\"|above"
  "assets/Asset.cpp|  #  include <streams/FileData.h>|ok"
  "stores/archive/ArchiveStore.cpp|#include \"stores/localmail/MboxStore.h\"|above"
  "stores/localmail/MboxStore.cpp|#include \"stores/viewcache/ViewCache.h\"|beside"
  "stores/viewcache/ViewCache.cpp|#include \"stores/archive/ArchiveStore.h\"|ok"
  "stores/archive/ArchiveStore.cpp|#include \"stores/archive/tables/Tables.h\"|ok"
  "sources/imap/ImapStore.cpp|#include \"stores/archive/ArchiveStore.h\"|ok"
  "stores/archive/ArchiveStore.cpp|#include \"sources/imap/ImapStore.h\"|above"
  "ews/Service.cpp|#include \"pst/Node.h\"|beside"
  "pst/Node.cpp|#include \"search/query/QueryExpression.h\"|ok"
  "search/query/QueryExpression.h|#include \"search/Grammar.h\"|above"
  "search/Grammar.cpp|#include \"stores/viewcache/ViewCache.h\"|ok"
  "stores/viewcache/ViewCache.cpp|#include \"search/Grammar.h\"|above"
  "ui/framework/ListModel.cpp|#include \"ui/dashboard/Chart.h\"|above"
  "ui/dashboard/Chart.cpp|#include \"ui/framework/ListModel.h\"|ok"
  "ui/framework/ListModel.cpp|#include \"ui/finder/Preview.h\"|above"
  "ui/finder/Preview.cpp|#include \"ui/workflows/Workflow.h\"|ok"
  "ui/workflows/Workflow.cpp|#include \"ui/finder/Preview.h\"|ok"
  "ui/dashboard/Chart.cpp|#include \"ui/finder/Preview.h\"|ok"
  "ui/settings/Space.cpp|#include \"ui/dashboard/Chart.h\"|ok"
  "ui/finder/Preview.cpp|#include \"app/Main.h\"|above"
  "ui/chooser/Chooser.cpp|#include \"ui/finder/Preview.h\"|beside"
  "ui/finder/Preview.cpp|#include \"ui/chooser/Chooser.h\"|beside"
  "tests/ui/finder/PreviewTest.cpp|#include \"ui/workflows/Workflow.h\"|ok"
  "tests/ui/framework/ListTest.cpp|#include \"ui/settings/Space.h\"|above"
  "app/Main.cpp|#include \"ui/workflows/Workflow.h\"|ok"
  "core/text/Text.cpp|#include \"../../streams/FileData.h\"|above"
  "core/text/Text.cpp|#include \"Sibling.h\"|ok"
  "core/text/Text.cpp|#include <gtest/gtest.h>|ok"
  "tests/core/log/GlobalLogTest.cpp|#include \"streams/FileData.h\"|above"
  "tests/stores/archive/StoreTest.cpp|#include \"tests/assets/StoreFixtures.h\"|ok"
  "tests/assets/StoreFixtures.h|#include \"tests/stores/archive/Fixture.h\"|above"
  "tests/support/Harness.h|#include \"sources/imap/ImapStore.h\"|ok"
  "converters/olk/OLKContactToVCF.cpp|#include \"sources/olk/OLKContact.h\"|ok"
  "sources/olk/OLKAsset.cpp|#include \"converters/olk/OLKContactToVCF.h\"|above"
  "converters/olk/OLKContactToVCF.cpp|#include \"converters/recurrence/RRuleReader.h\"|ok"
  "converters/recurrence/RRuleReader.cpp|#include \"converters/olk/OPFRecurrenceWriter.h\"|above"
  "fuzz/pst_reader.cpp|#include \"pst/Node.h\"|ok"
  "// a commented include is not one|// #include \"app/Main.h\"|ok")

# Every case gets a file of its own in one tree (its index before the extension), so a single
# run of the check must name each refused case and no accepted one.
function(_lay_tree root only_ok)
  file(REMOVE_RECURSE "${root}")
  set(_index 0)
  foreach(_case IN LISTS _cases)
    math(EXPR _index "${_index} + 1")
    string(REPLACE "|" ";" _parts "${_case}")
    list(GET _parts 0 _file)
    list(GET _parts 1 _line)
    list(GET _parts 2 _expected)
    if(_file MATCHES "^//")
      set(_file "core/Commented.cpp")
    endif()
    if(only_ok AND NOT _expected STREQUAL "ok")
      continue()
    endif()
    string(REGEX REPLACE "(\\.[a-z]+)$" "${_index}\\1" _file "${_file}")
    file(WRITE "${root}/${_file}" "// fixture\n${_line}\nint x;\n")
    # The neighbour a bare include names.
    get_filename_component(_dir "${root}/${_file}" DIRECTORY)
    file(WRITE "${_dir}/Sibling.h" "#pragma once\n")
  endforeach()
endfunction()

function(_run_check root result_var output_var)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DROOT=${root} -P "${_cmake_dir}/CheckLayering.cmake"
    RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
  set(${result_var} "${_result}" PARENT_SCOPE)
  set(${output_var} "${_output}" PARENT_SCOPE)
endfunction()

_lay_tree("${WORK}/accepted" TRUE)
_run_check("${WORK}/accepted" _result _output)
if(NOT _result EQUAL 0)
  string(APPEND _failures "\n  a tree of accepted includes was refused:\n${_output}")
endif()

_lay_tree("${WORK}/all" FALSE)
_run_check("${WORK}/all" _result _output)
if(_result EQUAL 0)
  string(APPEND _failures "\n  a tree with upward and sideways includes passed")
endif()
set(_index 0)
foreach(_case IN LISTS _cases)
  math(EXPR _index "${_index} + 1")
  string(REPLACE "|" ";" _parts "${_case}")
  list(GET _parts 0 _file)
  list(GET _parts 1 _line)
  list(GET _parts 2 _expected)
  if(_file MATCHES "^//")
    set(_file "core/Commented.cpp")
  endif()
  string(REGEX REPLACE "(\\.[a-z]+)$" "${_index}\\1" _file "${_file}")
  string(REGEX REPLACE "([.+])" "\\\\\\1" _pattern "${_file}")
  if(_expected STREQUAL "ok")
    if(_output MATCHES "${_pattern} ")
      string(APPEND _failures "\n  ${_file}: ${_line} was refused")
    endif()
  elseif(NOT _output MATCHES "${_pattern} [^\n]*(layer ${_expected} it|${_expected} it on the same layer)")
    string(APPEND _failures "\n  ${_file}: ${_line} was not refused as ${_expected}")
  endif()
endforeach()
if(_failures)
  string(APPEND _failures "\nThe check said:\n${_output}")
endif()

if(_failures)
  message(FATAL_ERROR "Layering check cases failed:${_failures}")
endif()
list(LENGTH _cases _count)
message(STATUS "All ${_count} include cases and the folder owners hold")
