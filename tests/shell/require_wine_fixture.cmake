# Read by ctest after the lists of discovered GoogleTest tests (windows_gtest.cmake): every test
# that gtest_discover_tests added in this directory needs the Wine fixture. Discovery leaves each
# program's tests in a variable <target>_TESTS.
get_cmake_property(_tovan_variables VARIABLES)
foreach(_tovan_variable IN LISTS _tovan_variables)
  if(_tovan_variable MATCHES "_TESTS$" AND NOT "${${_tovan_variable}}" STREQUAL "")
    set_tests_properties(${${_tovan_variable}} PROPERTIES FIXTURES_REQUIRED tovan_wine)
  endif()
endforeach()
