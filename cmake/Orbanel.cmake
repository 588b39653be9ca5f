# Build helpers shared by every subsystem.
#
# A subsystem folder src/<name>/ holds its engine sources at the top level
# (no QtWidgets) and its forms and dialogs under ui/. Sources are picked up
# by glob, so adding a unit is adding its .h/.cpp pair.

set(ORBANEL_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# One build with the address and undefined-behaviour sanitizers (make
# sanitize): every target, the test programs included. A finding fails the
# test that ran into it.
option(ORBANEL_SANITIZE "Build with -fsanitize=address,undefined" OFF)
if(ORBANEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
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
    target_compile_options(${t} PRIVATE ${ORBANEL_WARNINGS} ${ORBANEL_TEST_OPTIMIZATION})
    _orbanel_pch(${t} test)
    gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
  endif()
  if(ui_tests)
    set(t orbanel_${name}_ui_tests)
    add_executable(${t} ${ui_tests})
    target_link_libraries(${t} PRIVATE orbanel_test_main_gui orbanel_${name}_ui ${A_UI_LIBS})
    target_compile_definitions(${t} PRIVATE ORBANEL_FIXTURES="${fixtures}")
    target_compile_options(${t} PRIVATE ${ORBANEL_WARNINGS} ${ORBANEL_TEST_OPTIMIZATION})
    _orbanel_pch(${t} test_ui)
    gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
  endif()
endfunction()
