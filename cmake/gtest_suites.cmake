# Run after a test binary is linked (cmake -P): lists its GoogleTest cases
# and writes CTEST_FILE, a ctest script with one test per test suite
# ("Suite", "Prefix/Suite" for a parameterised one) that runs the binary
# with --gtest_filter=Suite.*. Each test is named after its suite; gtest's
# own output names the failing case.
#
# -D TEST_EXECUTABLE=<binary> -D TEST_WORKING_DIR=<dir> -D CTEST_FILE=<out>
# -D TEST_DISCOVERY_TIMEOUT=<seconds> -D TEST_PROPERTIES=<name;value;...>
#
# No SKIP_REGULAR_EXPRESSION: ctest would call the whole suite skipped when
# one of its cases skips, hiding a neighbour's failure.
cmake_minimum_required(VERSION 3.20)

if(NOT EXISTS "${TEST_EXECUTABLE}")
  message(FATAL_ERROR "Test binary not found: ${TEST_EXECUTABLE}")
endif()
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${TEST_EXECUTABLE} failed (${result}):\n${output}${errors}")
endif()

# Each property value goes into the script as a bracket argument, so a list
# (LABELS "a;b") stays one argument.
set(properties "")
foreach(item IN LISTS TEST_PROPERTIES)
  string(APPEND properties " [==[${item}]==]")
endforeach()

set(script "")
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
foreach(line IN LISTS lines)
  # A suite's line is its name and a dot at the line's start (a typed suite
  # adds "  # TypeParam = ..."); its cases follow, indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^DISABLED_" "" name "${suite}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]${properties})\n")
    if(NOT name STREQUAL suite)
      string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
    endif()
  endif()
endforeach()

file(WRITE "${CTEST_FILE}" "${script}")
