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
function(quellix_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE quellix_test_support ${ARG_DEPS})
  target_compile_definitions(${name}_tests PRIVATE
    QUELLIX_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QUELLIX_STANDIN_PATH="${QUELLIX_TOOL_DIR}/quellix")
  add_dependencies(${name}_tests quellix-standin)
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 120 ${ARG_PROPERTIES})
endfunction()
