# Tests of tovan-wayland on weston, cage, KWin and mutter, each started headless by the test as
# the user nobody (see desktop_session.h); each skips, saying why, where its compositor or tool is
# not installed.
find_package(PNG REQUIRED)
find_package(PkgConfig REQUIRED)

# cage ends with the one program it runs: this one holds its connection until cage goes.
add_executable(wayland_hold wayland_hold.cpp)
target_link_libraries(wayland_hold PRIVATE PkgConfig::WAYLAND_CLIENT)

add_library(wayland_desktop_support STATIC desktop_session.cpp)
target_link_libraries(wayland_desktop_support PUBLIC wayland_test_support PNG::PNG)
target_compile_definitions(wayland_desktop_support PRIVATE
  TOVAN_WAYLAND_HOLD_EXE="$<TARGET_FILE:wayland_hold>")
add_dependencies(wayland_desktop_support wayland_hold)

# KWin's input: its fake-input protocol, from plasma-wayland-protocols.
find_package(PlasmaWaylandProtocols QUIET)
if(PlasmaWaylandProtocols_FOUND)
  pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
  set(fake_input_xml ${PLASMA_WAYLAND_PROTOCOLS_DIR}/fake-input.xml)
  set(fake_input_dir ${CMAKE_CURRENT_BINARY_DIR}/protocols)
  file(MAKE_DIRECTORY ${fake_input_dir})
  add_custom_command(
    OUTPUT ${fake_input_dir}/fake-input-client-protocol.h ${fake_input_dir}/fake-input-protocol.c
    COMMAND ${WAYLAND_SCANNER} client-header ${fake_input_xml} ${fake_input_dir}/fake-input-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${fake_input_xml} ${fake_input_dir}/fake-input-protocol.c
    DEPENDS ${fake_input_xml}
    VERBATIM)
  add_executable(wayland_kwin_input kwin_input.cpp ${fake_input_dir}/fake-input-protocol.c)
  target_include_directories(wayland_kwin_input PRIVATE ${fake_input_dir} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(wayland_kwin_input PRIVATE PkgConfig::WAYLAND_CLIENT)
  target_compile_definitions(wayland_desktop_support PRIVATE
    TOVAN_KWIN_INPUT_EXE="$<TARGET_FILE:wayland_kwin_input>")
  add_dependencies(wayland_desktop_support wayland_kwin_input)
else()
  message(STATUS "No plasma-wayland-protocols: the KWin input tests will skip")
endif()

# mutter's input: its RemoteDesktop D-Bus interface, through GDBus.
if(TARGET PkgConfig::GIO)
  add_executable(wayland_mutter_input mutter_input.cpp)
  target_include_directories(wayland_mutter_input PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(wayland_mutter_input PRIVATE PkgConfig::GIO PkgConfig::WAYLAND_CLIENT)
  target_compile_definitions(wayland_desktop_support PRIVATE
    TOVAN_MUTTER_INPUT_EXE="$<TARGET_FILE:wayland_mutter_input>")
  add_dependencies(wayland_desktop_support wayland_mutter_input)
  # mutter's screen: a screen cast through PipeWire, read by GStreamer.
  add_executable(wayland_mutter_capture mutter_capture.cpp)
  target_link_libraries(wayland_mutter_capture PRIVATE PkgConfig::GIO)
  target_compile_definitions(wayland_desktop_support PRIVATE
    TOVAN_MUTTER_CAPTURE_EXE="$<TARGET_FILE:wayland_mutter_capture>")
  add_dependencies(wayland_desktop_support wayland_mutter_capture)
endif()

add_executable(wayland_desktop_tests
  desktops_test.cpp
)
target_link_libraries(wayland_desktop_tests PRIVATE wayland_desktop_support tovan_wayland_lib
                      GTest::gtest_main)
target_compile_definitions(wayland_desktop_tests PRIVATE
  TOVAN_WAYLAND_EXE="$<TARGET_FILE:tovan-wayland>"
  TOVAN_KDE_IDLE_UNIT="${CMAKE_BINARY_DIR}/idle/tovan-kde-idle.service")
add_dependencies(wayland_desktop_tests tovan-wayland)
gtest_discover_tests(wayland_desktop_tests NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)
