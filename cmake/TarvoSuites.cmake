# Run by CTest before the tests (from a test folder's TEST_INCLUDE_FILES): adds one test for each
# test suite of a GoogleTest executable, which runs every case of that suite in one process.
#
# A sanitized test executable takes about half a CPU-second to start and to check for leaks at its
# end, more than most of its test cases take to run; one process for each of some 1,500 cases
# spent most of a two-processor test run starting processes. Each case still gets a settings
# folder of its own (tests/support/test_main.cpp), and a failure names the case.
#
# In: TARVO_SUITES_EXE (the executable), TARVO_SUITES_OUT (the list of tests written here, read
# again while the executable is unchanged), TARVO_SUITES_DIR (the folder the tests run in).

if(NOT EXISTS "${TARVO_SUITES_EXE}")
  add_test([==[${TARVO_SUITES_EXE}_NOT_BUILT]==] [==[${TARVO_SUITES_EXE}_NOT_BUILT]==])
  return()
endif()

if(NOT EXISTS "${TARVO_SUITES_OUT}" OR "${TARVO_SUITES_EXE}" IS_NEWER_THAN "${TARVO_SUITES_OUT}")
  execute_process(COMMAND "${TARVO_SUITES_EXE}" --gtest_list_tests
                  WORKING_DIRECTORY "${TARVO_SUITES_DIR}" TIMEOUT 60
                  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TARVO_SUITES_EXE} --gtest_list_tests failed (${rc}):\n${listing}\n${listing_errors}")
  endif()

  # The listing: a suite's name at the start of a line, followed by a dot; its cases below it,
  # indented by two spaces.
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_")
        set(suite "")
      else()
        list(APPEND suites "${suite}")
        set(cases_${suite} 0)
      endif()
    elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)")
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        math(EXPR cases_${suite} "${cases_${suite}} + 1")
      endif()
    endif()
  endforeach()

  set(script "")
  foreach(suite IN LISTS suites)
    if(cases_${suite} EQUAL 0)
      continue()
    endif()
    # Five minutes a case, as each had when it ran alone, up to half an hour for a whole suite.
    math(EXPR timeout "${cases_${suite}} * 300")
    if(timeout GREATER 1800)
      set(timeout 1800)
    endif()
    string(APPEND script
      "add_test([==[${suite}]==] [==[${TARVO_SUITES_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TARVO_SUITES_DIR}]==]"
      " ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${timeout}"
      " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\] ${cases_${suite}} tests?,]==])\n")
  endforeach()
  file(WRITE "${TARVO_SUITES_OUT}" "${script}")
endif()

include("${TARVO_SUITES_OUT}")
