# GoogleTest compiled from Debian's sources (package googletest) with the project's compiler, for
# targets that Debian has no build of it for (the browser edition, Windows): the targets gtest
# and gtest_main. The sources are not ours to keep free of our warnings; the framework's own
# speed does not matter to the tests, so it is optimised lightly, for a shorter build.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_CURRENT_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main)
  set_target_properties(${t} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  target_compile_options(${t} PRIVATE -w -O1)
endforeach()
