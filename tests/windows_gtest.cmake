# Windows builds: GoogleTest from Debian's sources, built with the cross compilers, and the Wine
# environment every test of the build runs in.
#
# Tests run under Wine on an Xvfb display of their own, with a Wine prefix that each ctest run
# creates afresh. A CTest fixture brings up Xvfb, a persistent wineserver and a hidden keeper
# program before the first test and takes them down after the last one: without the persistent
# session every test would pay Wine's start-up, and Wine's background processes, inheriting the
# test's output pipe, would keep ctest waiting.

set(TOVAN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
# Its CMakeLists defines the GTest::gtest and GTest::gtest_main aliases.
add_subdirectory(${TOVAN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Every Windows program of the tests, gtest's discovery runs included, goes through this script: it
# runs Wine in the fixture's environment, or, at build time when no fixture is up, in a prefix of
# its own without a display (enough to list the tests).
#
# Each build's programs start under the Wine loader of their own bitness. Debian's `wine` is the
# 32-bit loader: given a 64-bit program it goes round through start.exe and ShellExecuteEx, which
# costs a process per test and now and then fails with "ShellExecuteEx failed: Internal error."
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_program(TOVAN_WINE_LOADER NAMES wine64 PATHS /usr/lib/wine REQUIRED)
else()
  find_program(TOVAN_WINE_LOADER NAMES wine REQUIRED)
endif()
set(TOVAN_WINE_STATE ${CMAKE_BINARY_DIR}/wine-test)
set(TOVAN_WINE_ENV_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/shell/wine_env.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${TOVAN_WINE_ENV_SCRIPT} run ${TOVAN_WINE_STATE} ${TOVAN_WINE_LOADER})

# gtest's discovery lists each test program under Wine as soon as it links. The prefix it lists
# in is made first, by a step of its own that every test program waits for (through gtest, which
# they all link), so that a discovery's time limit covers the listing and not Wine's set-up.
add_custom_target(wine_list_prefix
  COMMAND ${TOVAN_WINE_ENV_SCRIPT} list-prefix ${TOVAN_WINE_STATE} VERBATIM)
add_dependencies(gtest wine_list_prefix)

# The keeper: a hidden program that holds the Wine session open between tests.
add_executable(wine_keeper ${CMAKE_CURRENT_LIST_DIR}/shell/wine_keeper.cpp)
set_target_properties(wine_keeper PROPERTIES WIN32_EXECUTABLE ON)

add_test(NAME wine_env_start
  COMMAND ${TOVAN_WINE_ENV_SCRIPT} start ${TOVAN_WINE_STATE} ${TOVAN_WINE_LOADER}
          $<TARGET_FILE:wine_keeper>)
# Its time covers three attempts at a prefix.
set_tests_properties(wine_env_start PROPERTIES FIXTURES_SETUP tovan_wine TIMEOUT 360)
add_test(NAME wine_env_stop COMMAND ${TOVAN_WINE_ENV_SCRIPT} stop ${TOVAN_WINE_STATE})
set_tests_properties(wine_env_stop PROPERTIES FIXTURES_CLEANUP tovan_wine TIMEOUT 60)

# Tests that gtest_discover_tests adds only exist when ctest reads their lists, so the fixture is
# attached to them by a file that ctest reads after those lists: appended to this directory's
# TEST_INCLUDE_FILES once the directory has been processed, behind the discovery files.
function(tovan_require_wine_fixture_for_discovered_tests)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/shell/require_wine_fixture.cmake)
endfunction()
cmake_language(DEFER CALL tovan_require_wine_fixture_for_discovered_tests)
