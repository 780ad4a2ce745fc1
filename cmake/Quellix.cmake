# Build time. Parsing the Qt, QCoro and GoogleTest headers is most of what compiling one of our
# files costs (more so in the sanitised, unoptimised build that CI runs), so:
# - each folder's sources are compiled in batches, several files to one translation unit (a
#   unity build): the headers are parsed, and their inline code generated, once per batch;
# - the heaviest common headers are precompiled once for all libraries and once for all test
#   executables, and every batch starts from them.
# Names with internal linkage (anonymous namespaces, static functions and constants, file-scope
# using-directives) must therefore not clash with those of another file of the same folder.
# -DQUELLIX_UNITY_BATCH_SIZE=0 puts each folder in one unit, which shows every clash at once;
# -DQUELLIX_UNITY_BUILD=OFF compiles file by file, which is quicker after a one-file edit.
option(QUELLIX_UNITY_BUILD "Compile each folder's sources in batches (unity build)" ON)
set(QUELLIX_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity translation unit (0: the whole folder)")
option(QUELLIX_PRECOMPILE_HEADERS "Precompile the common Qt, QCoro and GoogleTest headers" ON)

# The headers precompiled for the libraries (and the programs built on them). Only headers
# that do not look at the QT_<MODULE>_LIB macros: the precompiled header is made with Qt Core's
# definitions alone and reused by targets that link more modules.
set(QUELLIX_LIBRARY_PCH_HEADERS
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray>
  <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QObject> <QPointer> <QSet> <QString>
  <QStringList> <QTimer> <QUrl> <QVariant>
  <QColor> <QFont> <QGuiApplication> <QPainter> <QPainterPath>
  <QAbstractButton> <QHBoxLayout> <QLabel> <QVBoxLayout> <QWidget>
  <qcoro/qcorotask.h>
  <algorithm> <chrono> <cmath> <functional> <memory> <optional> <vector>)
# The test executables' headers: the libraries' and the test frameworks'. Qt Test's headers
# stay out: they look at each test folder's own QT_TESTCASE_* definitions. GoogleTest comes
# first in every unit, before any test file's "using namespace quellix" could make its
# "testing" ambiguous with quellix::testing.
set(QUELLIX_TEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h> ${QUELLIX_LIBRARY_PCH_HEADERS})

# A target that only precompiles `headers` for others to reuse. GCC takes a precompiled header
# only where every macro defined when it was made is defined alike, and no macro it looks at is
# defined differently: so it is made with no definitions but those of `link` (one that all
# users have), while the include folders of `include_from` let it find the headers.
function(quellix_pch_target name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LINK;INCLUDE_FROM" ${ARGN})
  set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "// Precompiles the common headers for other targets.\n")
  add_library(${name} OBJECT ${stub})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  foreach(from ${ARG_INCLUDE_FROM})
    target_include_directories(${name} SYSTEM PRIVATE $<TARGET_PROPERTY:${from},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  # GLib's packages bring -pthread (it defines _REENTRANT, which the C++ library looks at):
  # the header and all its users compile with it, so that those with GLib and those without agree.
  target_compile_options(${name} PRIVATE -pthread)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()

if(QUELLIX_PRECOMPILE_HEADERS)
  quellix_pch_target(quellix_library_pch HEADERS ${QUELLIX_LIBRARY_PCH_HEADERS}
    LINK Qt6::Core INCLUDE_FROM Qt6::Gui Qt6::Widgets QCoro6::Core)
endif()

# Applies the unity build and the reused precompiled header (quellix_library_pch or
# quellix_test_pch) to `target`. A precompiled header GCC cannot take is reported, not
# silently parsed again.
function(quellix_build_speed target pch)
  if(QUELLIX_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUELLIX_UNITY_BATCH_SIZE})
    # In a batch every source file is an included file, and GCC then warns of each coroutine
    # frame that holds a type of the file's anonymous namespace, as it would in a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(QUELLIX_PRECOMPILE_HEADERS AND TARGET ${pch})
    target_precompile_headers(${target} REUSE_FROM ${pch})
    target_compile_options(${target} PRIVATE -pthread -Winvalid-pch)
  endif()
endfunction()

# One static library per source folder. Sources are collected from the folder so that
# adding a file needs no edit here; the dependency direction is set by what each folder links.
# The sources under the folder's `ondemand/` go into a second library, quellix_<name>_ondemand,
# linking ONDEMAND_DEPS: the app's executable does not hold it, the on-demand module does (see
# src/app/CMakeLists.txt and base/OnDemandModule.h), and tests link it as they link the folder.
function(quellix_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS;ONDEMAND_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(ondemand_sources ${sources})
  list(FILTER sources EXCLUDE REGEX "/ondemand/")
  list(FILTER ondemand_sources INCLUDE REGEX "/ondemand/")
  add_library(quellix_${name} STATIC ${sources})
  target_include_directories(quellix_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(quellix_${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_options(quellix_${name} PRIVATE -Wall -Wextra)
  quellix_build_speed(quellix_${name} quellix_library_pch)
  add_library(quellix::${name} ALIAS quellix_${name})
  set_property(GLOBAL APPEND PROPERTY QUELLIX_LIBRARIES quellix_${name})
  if(ondemand_sources)
    add_library(quellix_${name}_ondemand STATIC ${ondemand_sources})
    target_link_libraries(quellix_${name}_ondemand PUBLIC quellix_${name} ${ARG_ONDEMAND_DEPS})
    target_compile_options(quellix_${name}_ondemand PRIVATE -Wall -Wextra)
    quellix_build_speed(quellix_${name}_ondemand quellix_library_pch)
    add_library(quellix::${name}_ondemand ALIAS quellix_${name}_ondemand)
    set_property(GLOBAL APPEND PROPERTY QUELLIX_ONDEMAND_LIBRARIES quellix_${name}_ondemand)
    set_property(GLOBAL APPEND PROPERTY QUELLIX_ONDEMAND_DEPS ${ARG_ONDEMAND_DEPS})
  elseif(ARG_ONDEMAND_DEPS)
    message(FATAL_ERROR "quellix_library(${name}): ONDEMAND_DEPS without an ondemand/ folder")
  endif()
endfunction()

# Links every member of the static libraries `libraries` into `target`, ahead of its other
# libraries (which may name them again: a member is never taken twice). One linker argument, so
# that nothing of it is reordered or merged with the rest.
function(quellix_link_whole target)
  set(files)
  foreach(library ${ARGN})
    list(APPEND files $<TARGET_FILE:${library}>)
    add_dependencies(${target} ${library})
    # Named only in the flags, an archive is no input of the link: it is made one, so that a
    # change in it links the target again.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${library}>)
  endforeach()
  target_link_libraries(${target} PRIVATE "-Wl,--whole-archive,$<JOIN:${files},$<COMMA>>,--no-whole-archive")
endfunction()

# ctest's time limits. A test's waits end as soon as what they wait for holds, and are sized for a
# loaded machine (a sanitised build on two busy cores, with several tests per core): these limits
# only end a test that hangs, and must not cut short a slow one that would pass.
set(QUELLIX_TEST_TIMEOUT 600)        # one test case
set(QUELLIX_PROGRAM_TEST_TIMEOUT 1200)   # a whole test program's cases in a row (the X server runs, for one)
set(QUELLIX_E2E_TEST_TIMEOUT 1200)   # one end-to-end leg through the real binary

# One test executable per tested folder, sharing the test main and fixtures of tests/support.
# X11_TESTS names (as a gtest filter) the cases that need a real X server: they are left out
# of the offscreen run and run once more as <name>_x11 under Xvfb with the X11 platform,
# where a skip counts as a failure (no X11 test is skipped for want of a display).
# SCRIPTED_TESTS names cases that a script of the folder runs in an environment of its own
# (registered by the folder); they too are left out of the plain run.
function(quellix_test_suite name)
  cmake_parse_arguments(ARG "" "X11_TESTS;SCRIPTED_TESTS" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name}_tests ${sources})
  # The on-demand code a suite links is taken whole, and its entry points are exported, so that
  # OnDemandModule finds them in the test program itself.
  set(whole)
  foreach(dep ${ARG_DEPS})
    if(dep MATCHES "^quellix::(.*_ondemand)$")
      list(APPEND whole quellix_${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(whole)
    quellix_link_whole(${name}_tests ${whole})
  endif()
  target_link_options(${name}_tests PRIVATE "-Wl,--export-dynamic-symbol=quellix_ondemand_*")
  target_link_libraries(${name}_tests PRIVATE quellix_test_support ${ARG_DEPS})
  target_compile_definitions(${name}_tests PRIVATE
    QUELLIX_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QUELLIX_STANDIN_PATH="${QUELLIX_TOOL_DIR}/quellix")
  quellix_build_speed(${name}_tests quellix_test_pch)
  add_dependencies(${name}_tests quellix-standin)
  set(excluded ${ARG_X11_TESTS} ${ARG_SCRIPTED_TESTS})
  if(excluded)
    list(JOIN excluded ":" excluded)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 300 NO_PRETTY_VALUES TEST_FILTER "-${excluded}"
      PROPERTIES TIMEOUT ${QUELLIX_TEST_TIMEOUT} ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 300 NO_PRETTY_VALUES
      PROPERTIES TIMEOUT ${QUELLIX_TEST_TIMEOUT} ${ARG_PROPERTIES})
  endif()
  if(ARG_X11_TESTS)
    quellix_x11_test(${name}_x11 $<TARGET_FILE:${name}_tests> --gtest_filter=${ARG_X11_TESTS})
  endif()
endfunction()

# Registers test `name` running COMMAND when every program of NEEDS is installed. When one is
# missing the test is registered all the same, and fails saying which and how to install them
# (scripts/install-deps.sh installs every one): a machine without them never passes the suite
# by leaving tests out.
function(quellix_add_test_needing name)
  cmake_parse_arguments(ARG "" "" "NEEDS;COMMAND" ${ARGN})
  set(missing)
  foreach(program ${ARG_NEEDS})
    string(MAKE_C_IDENTIFIER "QUELLIX_PROGRAM_${program}" variable)
    find_program(${variable} ${program})
    if(NOT ${variable})
      list(APPEND missing ${program})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    add_test(NAME ${name} COMMAND sh -c "echo \"${name} needs what is not installed: ${missing} (run scripts/install-deps.sh)\" >&2; exit 1")
  else()
    add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  endif()
endfunction()

# A test command run on a virtual X server of its own (xvfb-run picks a free display) with the
# X11 platform; a gtest skip fails it.
function(quellix_x11_test name)
  quellix_add_test_needing(${name} NEEDS xvfb-run COMMAND xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" ${ARGN})
  # libxkbcommon-x11 hands strndup a buffer without a terminating zero, which is legal but
  # trips AddressSanitizer's strict string checks when the X11 platform starts.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${QUELLIX_PROGRAM_TEST_TIMEOUT} FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=0")
endfunction()
