# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers shared by every layer: one place for flags, library kinds and tests.

set_property(GLOBAL PROPERTY VELKARO_CORE_TARGETS "")

# Build speed. Every target compiles its sources in a few combined units (a file whose
# anonymous-namespace names clash with a neighbour's is left out in its folder's CMakeLists), and
# the test executables share precompiled GoogleTest, Qt Widgets and standard library headers.
# Either one off gives the plain build, which also shows a source that compiles only thanks to what
# its neighbours include.
option(VELKARO_UNITY_BUILD "Compile each target's sources in combined units" ON)
set(VELKARO_UNITY_BATCH_SIZE 8 CACHE STRING "Sources in one combined unit of the unity build")
option(VELKARO_PRECOMPILED_HEADERS "Precompile the headers common to the test executables" ON)
# The compiler cache is shared by every clone of the source tree: paths below the tree are hashed
# relative to it and the working folder not at all, so a fresh clone in another folder (CI after
# a local run) is served from the builds made in the first one.
# The test command turns it on in the environment too, for the builds that its scripts configure.
if(DEFINED ENV{VELKARO_CCACHE})
  set(_velkaro_ccache_default $ENV{VELKARO_CCACHE})
else()
  set(_velkaro_ccache_default OFF)
endif()
option(VELKARO_CCACHE "Compile through ccache, shared between clones of the tree" ${_velkaro_ccache_default})
if(VELKARO_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VELKARO_UNITY_BATCH_SIZE})
endif()
if(VELKARO_CCACHE)
  find_program(VELKARO_CCACHE_PROGRAM ccache REQUIRED)
  # pch_defines and time_macros let precompiled headers be cached; include_file_[cm]time let a
  # fresh checkout, whose files are all new, be served.
  set(_velkaro_launcher env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
                        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
                        ${VELKARO_CCACHE_PROGRAM})
  foreach(lang C CXX)
    if(NOT CMAKE_${lang}_COMPILER_LAUNCHER)
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${_velkaro_launcher})
    endif()
  endforeach()
endif()

function(velkaro_setup_flags)
  add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports std::string concatenations as overlapping copies in optimised builds (a known
    # false positive of its -Wrestrict); the warning says nothing about this code.
    add_compile_options(-Wno-restrict)
  endif()
  if(VELKARO_WERROR)
    add_compile_options(-Werror)
  endif()
  if(VELKARO_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  elseif(VELKARO_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
  elseif(NOT VELKARO_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VELKARO_SANITIZE must be empty, 'address' or 'thread'")
  endif()
  # No path of the build machine in a binary: __FILE__ and the debug information name sources
  # relative to the tree and generated files relative to the build folder, the same in every clone
  # (the compiler cache serves another clone, and two builds give the same bytes). The build folder's
  # map comes last: it may lie inside the tree, and the last matching map wins.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  # The hardening a distribution builds with, in every optimised build but the sanitizer ones
  # (which bring checks of their own, and where the fortified functions would hide faults from them).
  if(VELKARO_SANITIZE STREQUAL "" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
  endif()
  # Executables linked as PIE too, not only compiled for it.
  include(CheckPIESupported)
  check_pie_supported()
  if(TARGET Qt6::Test)
    # Qt's test library hands every test its absolute source and build folders for QFINDTESTDATA,
    # which no test here uses; they would keep a clone in another folder from the compiler cache.
    # Without them QFINDTESTDATA still looks beside the source and in the working folder.
    get_target_property(defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
    list(FILTER defs EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
    set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${defs}")
  endif()
endfunction()

# velkaro_core_library(NAME DIR <dir> [DEPS ...] [SOURCES file.cpp ...] [EXCLUDE file.cpp ...]):
# the SOURCES in DIR, or else every .cpp directly in DIR but the excluded ones (which a library of
# their own builds); must never reach Qt.
function(velkaro_core_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;SOURCES;EXCLUDE" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${ARG_DIR}/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
    list(TRANSFORM ARG_EXCLUDE PREPEND ${ARG_DIR}/)
    list(REMOVE_ITEM sources ${ARG_EXCLUDE} "")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(sources)
    # Core code has nothing for moc; a scan and an empty unit less per target.
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  endif()
  set_property(GLOBAL APPEND PROPERTY VELKARO_CORE_TARGETS ${name})
endfunction()

# velkaro_qt_library(NAME DIR <dir> [DEPS ...]): every .cpp directly in DIR, linked with Qt.
function(velkaro_qt_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Qt6::Core Qt6::Gui Qt6::Widgets)
endfunction()

# velkaro_test(NAME DIR <dir> DEPS ... [QT] [TIMEOUT s] [FILTER gtest-filter] [COST n]): one GoogleTest
# executable of every .cpp in DIR, linked with the stand-ins of tests/support; FILTER keeps helper cases that
# the suite runs itself (in a child process) out of CTest. COST starts its tests before those of the
# executables without one while CTest has no timings of its own yet (a fresh build folder): for a
# suite with a long case that would otherwise start last and run on alone.
# Core tests carry the label "core" so the ThreadSanitizer build can run exactly those.
function(velkaro_test name)
  cmake_parse_arguments(ARG "QT" "DIR;TIMEOUT;FILTER;COST" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} velkaro_test_support GTest::gtest GTest::gmock GTest::gtest_main
                                        Threads::Threads)
  if(NOT ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  endif()
  _velkaro_test_pch(${name} ${ARG_QT})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  if(ARG_QT)
    set(label qt)
  else()
    set(label core)
  endif()
  include(GoogleTest)
  set(filter_args "")
  if(ARG_FILTER)
    set(filter_args TEST_FILTER ${ARG_FILTER})
  endif()
  set(cost_args "")
  if(ARG_COST)
    set(cost_args COST ${ARG_COST})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${filter_args}
                       PROPERTIES LABELS ${label} TIMEOUT ${ARG_TIMEOUT} ${cost_args}
                                  ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# The test executables take their precompiled headers from one donor per kind (core or Qt), so
# the headers are compiled once per build. A donor is an executable like its users: GCC accepts a
# precompiled header only with the same -fPIE/-fPIC and macro settings, and says so (-Winvalid-pch).
set(_velkaro_pch_core <gtest/gtest.h> <gmock/gmock.h> <algorithm> <atomic> <chrono> <condition_variable>
                      <cstdint> <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex>
                      <optional> <set> <sstream> <string> <thread> <vector>)
set(_velkaro_pch_qt ${_velkaro_pch_core} <QApplication> <QComboBox> <QImage> <QLineEdit> <QObject>
                    <QPainter> <QPointer> <QSlider> <QString> <QTimer> <QWidget>)

function(_velkaro_test_pch name is_qt)
  if(NOT VELKARO_PRECOMPILED_HEADERS)
    return()
  endif()
  if(is_qt)
    set(donor velkaro_test_pch_qt)
    set(headers ${_velkaro_pch_qt})
    set(libs Qt6::Core Qt6::Gui Qt6::Widgets)
  else()
    set(donor velkaro_test_pch_core)
    set(headers ${_velkaro_pch_core})
    set(libs "")
  endif()
  if(NOT TARGET ${donor})
    set(main ${PROJECT_BINARY_DIR}/${donor}.cpp)
    if(NOT EXISTS ${main})
      file(WRITE ${main} "int main() { return 0; }\n")
    endif()
    add_executable(${donor} ${main})
    target_link_libraries(${donor} PRIVATE ${libs} GTest::gtest GTest::gmock Threads::Threads)
    target_precompile_headers(${donor} PRIVATE ${headers})
    set_target_properties(${donor} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
  endif()
  target_precompile_headers(${name} REUSE_FROM ${donor})
  # moc's collected output is mostly empty: loading the precompiled headers would be most of its
  # compile time.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  if(VELKARO_CCACHE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The cache preprocesses each source to look it up; with this GCC names the precompiled
    # header there instead of expanding it again.
    target_compile_options(${name} PRIVATE -fpch-preprocess)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # With a precompiled <string>, GCC 12 reports std::string concatenations in optimised builds as
    # copies out of bounds: the -Wrestrict false positive above under other names. The sanitizer
    # build still checks the tests' own copies at run time.
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

# Walks the link graph of every core library and fails the configure step when one reaches Qt.
function(_velkaro_collect_links target out)
  set(seen ${${out}})
  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libs ${target} ${prop})
    if(NOT libs)
      continue()
    endif()
    foreach(lib ${libs})
      if(lib MATCHES "^\\$<" OR lib IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${lib})
      if(TARGET ${lib})
        _velkaro_collect_links(${lib} seen)
      endif()
    endforeach()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(velkaro_check_core_has_no_qt)
  get_property(cores GLOBAL PROPERTY VELKARO_CORE_TARGETS)
  foreach(core ${cores})
    set(all "")
    _velkaro_collect_links(${core} all)
    foreach(lib ${all})
      if(lib MATCHES "Qt[0-9]*::" OR lib MATCHES "[Qq]t6")
        message(FATAL_ERROR "Core library ${core} links ${lib}: core layers must stay free of Qt")
      endif()
    endforeach()
  endforeach()
endfunction()
