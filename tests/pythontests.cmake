# danglewick_python_tests(PREFIX SCRIPT [LAUNCHER command...] [ARGS arguments...]
#                         [PROPERTIES name value...])
#
# One ctest entry PREFIX.Class for every unittest class in SCRIPT that has tests, its own
# `def test_...` methods or those of a base class in the same file; a class whose `class` line
# carries the comment `# ctest: one entry per test` gets one entry PREFIX.Class.test_name per
# test instead (for slow tests that should run in parallel). The entries are read from the file
# itself, and CMake configures again whenever it changes, so no class can be left out.
#
# Each entry runs `LAUNCHER /usr/bin/python3 SCRIPT ARGS Class[.test_name]` with the test kit
# (tests/testkit) on PYTHONPATH and the given test properties.
function(danglewick_python_tests prefix script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LAUNCHER;ARGS;PROPERTIES")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})

  # Top-level class and function lines, and the test methods of classes (four spaces in).
  file(STRINGS ${script} lines REGEX "^(class |def |    def test_)")
  set(classes)
  set(class)
  foreach(line IN LISTS lines)
    if(line MATCHES "^class ([A-Za-z_][A-Za-z0-9_]*)(\\(([^)]*)\\))?")
      set(class ${CMAKE_MATCH_1})
      string(REPLACE "," ";" bases "${CMAKE_MATCH_3}")
      list(APPEND classes ${class})
      set(tests_${class})
      foreach(base IN LISTS bases)
        string(STRIP "${base}" base)
        list(APPEND tests_${class} ${tests_${base}})
      endforeach()
      set(split_${class} OFF)
      if(line MATCHES "# ctest: one entry per test")
        set(split_${class} ON)
      endif()
    elseif(line MATCHES "^def ")
      set(class)
    elseif(class AND line MATCHES "^    def (test_[A-Za-z0-9_]*)")
      list(APPEND tests_${class} ${CMAKE_MATCH_1})
    endif()
  endforeach()

  set(cases)
  foreach(class IN LISTS classes)
    if(NOT tests_${class})
      continue()
    endif()
    if(split_${class})
      list(REMOVE_DUPLICATES tests_${class})
      list(TRANSFORM tests_${class} PREPEND ${class}. OUTPUT_VARIABLE split)
      list(APPEND cases ${split})
    else()
      list(APPEND cases ${class})
    endif()
  endforeach()
  if(NOT cases)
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
  endforeach()
endfunction()
