cmake_minimum_required(VERSION 3.25)
# Fails when PROGRAM holds a test suite that is not among SUITES (comma
# separated): a case whose TEST line the configure-time scan did not read.
execute_process(COMMAND ${PROGRAM} --gtest_list_tests OUTPUT_VARIABLE listing
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed: ${result}")
endif()
string(REPLACE "," ";" expected "${SUITES}")
string(REPLACE "\n" ";" lines "${listing}")
set(missing)
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with "." (a comment on
  # typed or parameterised suites may follow).
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^[A-Za-z0-9_]+/" "" suite "${suite}") # instantiation prefix
    string(REGEX REPLACE "/[0-9]+$" "" suite "${suite}")        # typed-test index
    if(NOT suite IN_LIST expected)
      list(APPEND missing ${suite})
    endif()
  endif()
endforeach()
if(missing)
  list(REMOVE_DUPLICATES missing)
  message(FATAL_ERROR "suites no CTest test runs (configure again, or write their TEST lines "
                      "on one line): ${missing}")
endif()
