# Read by ctest after the lists of discovered GoogleTest tests: the tests of shell_9x_tests need
# the Wine environment and the setting that makes Wine report Windows 98 to that program. (Given
# through gtest_discover_tests' PROPERTIES, the two fixtures' list would be split apart.)
if(NOT "${shell_9x_tests_TESTS}" STREQUAL "")
  set_tests_properties(${shell_9x_tests_TESTS} PROPERTIES
    FIXTURES_REQUIRED "tovan_wine;tovan_wine_9x")
endif()
