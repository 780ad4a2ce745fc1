# One static library per source folder. Sources are collected from the folder so that
# adding a file needs no edit here; the dependency direction is set by what each folder links.
function(quellix_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(quellix_${name} STATIC ${sources})
  target_include_directories(quellix_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(quellix_${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_options(quellix_${name} PRIVATE -Wall -Wextra)
  add_library(quellix::${name} ALIAS quellix_${name})
endfunction()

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
  target_link_libraries(${name}_tests PRIVATE quellix_test_support ${ARG_DEPS})
  target_compile_definitions(${name}_tests PRIVATE
    QUELLIX_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QUELLIX_STANDIN_PATH="${QUELLIX_TOOL_DIR}/quellix")
  add_dependencies(${name}_tests quellix-standin)
  set(excluded ${ARG_X11_TESTS} ${ARG_SCRIPTED_TESTS})
  if(excluded)
    list(JOIN excluded ":" excluded)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_FILTER "-${excluded}"
      PROPERTIES TIMEOUT 120 ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      PROPERTIES TIMEOUT 120 ${ARG_PROPERTIES})
  endif()
  if(ARG_X11_TESTS)
    quellix_x11_test(${name}_x11 $<TARGET_FILE:${name}_tests> --gtest_filter=${ARG_X11_TESTS})
  endif()
endfunction()

# A test command run on a virtual X server of its own (xvfb-run picks a free display) with the
# X11 platform; a gtest skip fails it.
function(quellix_x11_test name)
  add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" ${ARGN})
  # libxkbcommon-x11 hands strndup a buffer without a terminating zero, which is legal but
  # trips AddressSanitizer's strict string checks when the X11 platform starts.
  set_tests_properties(${name} PROPERTIES TIMEOUT 180 FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=0")
endfunction()
