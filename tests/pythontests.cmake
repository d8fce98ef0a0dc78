# danglewick_python_tests(PREFIX SCRIPT [SMOKE] [LAUNCHER command...] [ARGS arguments...]
#                         [PROPERTIES name value...])
#
# One ctest entry PREFIX.Class for every unittest class in SCRIPT that has tests, its own
# `def test...` methods or those of a base class in the same file; a class whose `class` line
# carries the comment `# ctest: one entry per test` gets one entry PREFIX.Class.test_name per
# test instead (for slow tests that should run in parallel). With SMOKE, only the entries tagged
# `# ctest: smoke` are made; a class tagged `Windows build only` has entries in a Windows build
# alone (tests/pythontests.py lists the tags). The entries are read from the file itself, and
# CMake configures again whenever it changes, so no class can be left out.
#
# Each entry runs `LAUNCHER /usr/bin/python3 SCRIPT ARGS Class[.test_name]` with the test kit
# (tests/testkit) on PYTHONPATH and the given test properties. An entry whose every test skipped
# itself exits with 77 (testkit.suite) and shows as skipped, with the reasons in its output.
function(danglewick_python_tests prefix script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "SMOKE" "" "LAUNCHER;ARGS;PROPERTIES")
  set(listing)
  if(arg_SMOKE)
    list(APPEND listing --smoke)
  endif()
  if(WIN32)
    list(APPEND listing --windows)
  elseif(CMAKE_CROSSCOMPILING AND NOT EMSCRIPTEN)
    list(APPEND listing --emulated)
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script}
               ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pythontests.py)

  # The file is parsed by Python itself (tests/pythontests.py), not matched line by line.
  execute_process(COMMAND /usr/bin/python3 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pythontests.py
                          ${listing} ${script}
                  OUTPUT_VARIABLE cases ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${script}: cannot list its tests: ${error}")
  endif()
  string(STRIP "${cases}" cases)
  string(REPLACE "\n" ";" cases "${cases}")
  if(NOT cases)
    if(listing)
      return() # none for this build
    endif()
    message(FATAL_ERROR "${script}: no unittest class with tests")
  endif()

  foreach(case IN LISTS cases)
    add_test(NAME ${prefix}.${case}
             COMMAND ${arg_LAUNCHER} /usr/bin/python3 ${script} ${arg_ARGS} ${case})
    if(arg_PROPERTIES)
      set_tests_properties(${prefix}.${case} PROPERTIES ${arg_PROPERTIES})
    endif()
    set_property(TEST ${prefix}.${case} APPEND PROPERTY ENVIRONMENT
                 PYTHONPATH=${PROJECT_SOURCE_DIR}/tests)
    set_property(TEST ${prefix}.${case} PROPERTY SKIP_RETURN_CODE 77)
  endforeach()
endfunction()
