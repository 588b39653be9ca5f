# Build helpers shared by every subsystem.
#
# A subsystem folder src/<name>/ holds its engine sources at the top level
# (no QtWidgets) and its forms and dialogs under ui/. Sources are picked up
# by glob, so adding a unit is adding its .h/.cpp pair.

set(ORBANEL_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Unity builds: the sources of each library and program are compiled a few
# at a time, one compiler run per group, so the Qt and GoogleTest headers are
# parsed once per group instead of once per file. This roughly halves a clean
# build. Which group a file joins depends only on its own path and on how
# many files its target has, and a group only ever splits in two as a target
# grows, so two files that were never compiled together in one checkout do
# not meet after a merge either (unless both are new).
# The files of a group share one translation unit: two of them that define
# the same name at file scope (a helper in an unnamed namespace, a static
# function, a macro) clash. Give the helper a more specific name, or keep the
# file out of the groups in its folder's CMakeLists.txt:
#   set_source_files_properties(x.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# On by default; -DORBANEL_UNITY=OFF compiles file by file.
# scripts/unity_overloads.py lists, from a build without unity, helpers of one
# name in several files of a target whose calls a group could re-bind.
option(ORBANEL_UNITY "Compile the sources of each target in groups (unity build)" ON)
set(ORBANEL_UNITY_GROUP_SIZE 8 CACHE STRING "Largest mean number of files in one unity group")

function(_orbanel_unity_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(imported ${target} IMPORTED)
  if(imported)
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(units)
  set(alone 1) # the unit that compiles the target's moc output
  foreach(s ${sources})
    if(s MATCHES "\\$<" OR NOT s MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${s})
      set(s ${dir}/${s})
    endif()
    get_source_file_property(skip ${s} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      math(EXPR alone "${alone} + 1")
    else()
      # A unit that keeps its globals behind an accessor in an unnamed
      # namespace (state(), globals(), settings() ...: the usual owner of a
      # unit's globals) is compiled on its own: such units name them alike.
      # So is one that opens a namespace to the whole file (using namespace
      # recsim;), which would reach into the files after it.
      file(STRINGS ${s} owner LIMIT_COUNT 1
           REGEX "^([A-Za-z_][A-Za-z0-9_:<>]*& [a-z][A-Za-z0-9_]*\\(\\)|using namespace [A-Za-z_]+;)")
      if(owner)
        set_source_files_properties(${s} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        math(EXPR alone "${alone} + 1")
      else()
        list(APPEND units ${s})
      endif()
    endif()
  endforeach()
  list(LENGTH units n)
  if(n LESS 2)
    math(EXPR alone "${alone} + ${n}")
    _orbanel_pch_worth(${target} ${alone})
    return()
  endif()
  # Number of groups: the smallest power of two that keeps the mean group
  # at or below the group size. Doubling it splits every group in two.
  set(groups 1)
  math(EXPR wanted "(${n} + ${ORBANEL_UNITY_GROUP_SIZE} - 1) / ${ORBANEL_UNITY_GROUP_SIZE}")
  while(groups LESS wanted)
    math(EXPR groups "${groups} * 2")
  endwhile()
  foreach(s ${units})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${s})
    string(MD5 hash ${rel})
    string(SUBSTRING ${hash} 0 6 hash)
    math(EXPR g "0x${hash} % ${groups}")
    set_source_files_properties(${s} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP g${g})
    list(APPEND used g${g})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  list(REMOVE_DUPLICATES used)
  list(LENGTH used compiled)
  math(EXPR compiled "${alone} + ${compiled}")
  _orbanel_pch_worth(${target} ${compiled})
endfunction()

# A precompiled header costs about as much as compiling eight units that
# use it save: a target with fewer compiler runs parses its headers itself.
function(_orbanel_pch_worth target units)
  if(units LESS 8)
    set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS "")
  endif()
endfunction()

function(_orbanel_unity_dir dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    _orbanel_unity_target(${t})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    _orbanel_unity_dir(${d})
  endforeach()
endfunction()

function(_orbanel_unity_all)
  _orbanel_unity_dir(${PROJECT_SOURCE_DIR})
endfunction()

# Grouping runs once every target has all its sources (some targets get more
# with target_sources after they are made).
if(ORBANEL_UNITY)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _orbanel_unity_all)
endif()
# One build with the address and undefined-behaviour sanitizers (make
# sanitize): every target, the test programs included. A finding fails the
# test that ran into it. One check reports and goes on instead: a null
# pointer to a nonnull parameter, which Qt 6.4's own list comparison passes
# to memcmp for an empty list (QPodArrayOps::compare). Only a recoverable
# check can be suppressed: make sanitize silences that one header
# (scripts/ubsan.supp) and halts on every other report (halt_on_error=1).
option(ORBANEL_SANITIZE "Build with -fsanitize=address,undefined" OFF)
if(ORBANEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize-recover=nonnull-attribute
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The test programs' own code is compiled without optimisation: what they
# test (the engine, the forms) keeps the build's optimisation, and test code
# compiles about a fifth faster so. It carries no debug information either
# (a failing test names its file and line itself); the sanitizer build keeps
# line tables for its reports.
if(ORBANEL_SANITIZE)
  set(ORBANEL_TEST_OPTIMIZATION -O0)
else()
  set(ORBANEL_TEST_OPTIMIZATION -O0 -g0)
endif()
# Test fixtures live in unnamed namespaces; in a unity group every file is an
# included one, for which GCC warns of tests deriving from such fixtures.
set(ORBANEL_TEST_WARNINGS ${ORBANEL_WARNINGS})
if(ORBANEL_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND ORBANEL_TEST_WARNINGS -Wno-subobject-linkage)
endif()
# Per-test time limit; the sanitizers make the program several times slower.
if(ORBANEL_SANITIZE)
  set(ORBANEL_TEST_TIMEOUT 600)
else()
  set(ORBANEL_TEST_TIMEOUT 120)
endif()

function(_orbanel_pch target kind)
  if(kind STREQUAL "ui")
    target_precompile_headers(${target} PRIVATE
      <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList>
      <QtCore/QObject> <QtWidgets/QWidget> <QtWidgets/QDialog>
      <vector> <string> <memory> <functional>)
  elseif(kind STREQUAL "test" OR kind STREQUAL "test_ui")
    # Parsing GoogleTest and the Qt headers is four fifths of compiling a
    # test file: a test program parses them once.
    target_precompile_headers(${target} PRIVATE
      <gtest/gtest.h>
      <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList>
      <QtCore/QObject> <QtCore/QDateTime> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo>
      <QtCore/QTemporaryDir> <QtCore/QCoreApplication>
      <vector> <string> <memory> <functional> <cstdint> <array> <thread> <chrono>)
    if(kind STREQUAL "test_ui")
      target_precompile_headers(${target} PRIVATE
        <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QPushButton>
        <QtTest/QTest>)
    endif()
  else()
    target_precompile_headers(${target} PRIVATE
      <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList>
      <QtCore/QObject> <QtCore/QDateTime>
      <vector> <string> <memory> <functional> <cstdint> <array>)
  endif()
endfunction()

# orbanel_subsystem(<name> [DEPS engine targets...] [LIBS other libs...]
#                   [UI_DEPS ui targets...] [UI_LIBS other libs...])
# Creates orbanel_<name> (engine) and orbanel_<name>_ui (forms).
function(orbanel_subsystem name)
  cmake_parse_arguments(A "" "" "DEPS;LIBS;UI_DEPS;UI_LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB engine_src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  file(GLOB ui_src CONFIGURE_DEPENDS ${dir}/ui/*.cpp ${dir}/ui/*.h)

  set(engine orbanel_${name})
  set(ui orbanel_${name}_ui)

  # A program's entry point lives beside the engine but is not part of it.
  list(FILTER engine_src EXCLUDE REGEX "/main\\.cpp$")
  set(has_engine FALSE)
  foreach(f ${engine_src})
    if(f MATCHES "\\.cpp$")
      set(has_engine TRUE)
    endif()
  endforeach()

  if(has_engine)
    add_library(${engine} STATIC ${engine_src})
    target_include_directories(${engine} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${engine} PUBLIC Qt6::Core ${A_DEPS} ${A_LIBS})
    target_compile_options(${engine} PRIVATE ${ORBANEL_WARNINGS})
    _orbanel_pch(${engine} engine)
  else()
    add_library(${engine} INTERFACE)
    target_include_directories(${engine} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${engine} INTERFACE Qt6::Core ${A_DEPS} ${A_LIBS})
  endif()

  set(has_ui FALSE)
  foreach(f ${ui_src})
    if(f MATCHES "\\.cpp$")
      set(has_ui TRUE)
    endif()
  endforeach()

  if(has_ui)
    add_library(${ui} STATIC ${ui_src})
    target_link_libraries(${ui} PUBLIC ${engine} Qt6::Widgets ${A_UI_DEPS} ${A_UI_LIBS})
    target_compile_options(${ui} PRIVATE ${ORBANEL_WARNINGS})
    _orbanel_pch(${ui} ui)
  else()
    add_library(${ui} INTERFACE)
    target_link_libraries(${ui} INTERFACE ${engine} Qt6::Widgets ${A_UI_DEPS} ${A_UI_LIBS})
  endif()
endfunction()

# orbanel_tests(<name> [LIBS ...]): tests/<name>/*.cpp -> orbanel_<name>_tests
# (QCoreApplication), tests/<name>/ui/*.cpp -> orbanel_<name>_ui_tests
# (QApplication, run offscreen).
function(orbanel_tests name)
  cmake_parse_arguments(A "" "" "LIBS;UI_LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB engine_tests CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  file(GLOB ui_tests CONFIGURE_DEPENDS ${dir}/ui/*.cpp ${dir}/ui/*.h)
  list(FILTER engine_tests INCLUDE REGEX "\\.cpp$|\\.h$")
  set(fixtures ${PROJECT_SOURCE_DIR}/tests/fixtures)

  if(engine_tests)
    set(t orbanel_${name}_tests)
    add_executable(${t} ${engine_tests})
    target_link_libraries(${t} PRIVATE orbanel_test_main_core orbanel_${name} ${A_LIBS})
    target_compile_definitions(${t} PRIVATE ORBANEL_FIXTURES="${fixtures}")
    target_compile_options(${t} PRIVATE ${ORBANEL_TEST_WARNINGS} ${ORBANEL_TEST_OPTIMIZATION})
    _orbanel_pch(${t} test)
    gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${ORBANEL_TEST_TIMEOUT})
  endif()
  if(ui_tests)
    set(t orbanel_${name}_ui_tests)
    add_executable(${t} ${ui_tests})
    target_link_libraries(${t} PRIVATE orbanel_test_main_gui orbanel_${name}_ui ${A_UI_LIBS})
    target_compile_definitions(${t} PRIVATE ORBANEL_FIXTURES="${fixtures}")
    target_compile_options(${t} PRIVATE ${ORBANEL_TEST_WARNINGS} ${ORBANEL_TEST_OPTIMIZATION})
    _orbanel_pch(${t} test_ui)
    gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${ORBANEL_TEST_TIMEOUT})
  endif()
endfunction()
