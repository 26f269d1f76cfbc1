# The Debian package, made by CPack's DEB generator from a Linux build (scripts/package.sh uses
# the app build): tovan_<version>_<arch>.deb with the saver where XScreenSaver looks for it, the
# Wayland saver, the renderer, the manual pages and Debian's copyright and changelog files.
include(GNUInstallDirs)

set(TOVAN_PACKAGE_MAINTAINER "tovan developers <tovan@example.org>" CACHE STRING
  "The Maintainer field of the Debian package")

# /usr/share/doc/tovan/copyright in Debian's machine-readable format, its licence text taken from
# LICENSE (Debian calls the MIT licence "Expat"): every line indented by a space, blank lines as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*Copyright \\(c\\) ([^\n]*)\n\n" "" licence_text "${licence}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(STRIP "${licence_text}" licence_text)
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text "${licence_text}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/debian/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tovan

Files: *
Copyright: ${holder}
License: Expat
 ${licence_text}
")

configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog
  @ONLY)
find_program(TOVAN_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND ${TOVAN_GZIP} -9n -c ${CMAKE_BINARY_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TOVAN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_TOVAN_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_strip.cmake)
# Directories 0755 whatever the umask of the one who builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOVAN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# XScreenSaver runs tovan; swayidle starts tovan-wayland when the user goes idle on sway, other
# wlroots desktops and KDE Plasma (tovan-kde-idle.service runs it). Both come with a plain
# `apt install`, which installs what a package recommends.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xscreensaver, swayidle")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen saver of spiral arms of fading triangles")
# CPack puts the summary in front as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tovan draws spiral arms on a black screen: up to twenty arms at a time turn
and grow from random points, each dropping a pale yellow triangle at its tip
every frame, which fades through orange and dark red to black.
.
This package holds the saver as a program for XScreenSaver, which can also
run in a window of its own and is listed for MATE's screen saver too;
tovan-add-to-xscreensaver, which puts it in XScreenSaver's list and chooses
it, once; tovan-wayland, the same saver for Wayland
desktops, full screen on every output, for an idle daemon such as swayidle
to start; and tovan-render, which writes frames of the animation as PNG
pictures for previews, thumbnails and video.")
# The idle start on GNOME and KDE Plasma (idle/).
string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "
.
For GNOME, whose compositor offers no idle protocol, tovan-gnome-idle starts
tovan-wayland when mutter's idle monitor says the session is idle; it and
swayidle on KDE Plasma come as systemd user units that each user may enable.")
# The Plasma wallpaper (kde/): a Plasma add-on, which Debian marks as enhancing the workspace;
# its QML module's libraries come into Depends through dpkg-shlibdeps.
if(TARGET tovanspiralsplugin)
  set(CPACK_DEBIAN_PACKAGE_ENHANCES plasma-workspace)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "
.
For KDE Plasma's lock screen and desktop, the wallpaper plugin \"Tovan\"
(org.tovan.spirals) shows the spirals behind the lock screen's clock and
password prompt, or as the desktop's wallpaper.")
endif()
include(CPack)
