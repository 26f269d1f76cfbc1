#!/usr/bin/env bash
# Installs the Debian 12 packages tovan needs that are missing. Usage:
#   scripts/install-deps.sh app     what building and running on Linux needs
#   scripts/install-deps.sh package that plus what scripts/package.sh needs (mingw-w64, Emscripten, dpkg-dev, zip, ...)
#   scripts/install-deps.sh test    all of those plus everything the tests need (Wine, Xvfb, lintian,
#                                   Emscripten, Chromium and Node.js for the web page, ...)
set -euo pipefail

app_packages=(g++ cmake make pkg-config libpng-dev libx11-dev libxext-dev libxrandr-dev
              libwayland-dev wayland-protocols libwayland-bin libxkbcommon-dev)
package_packages=(mingw-w64 dpkg-dev file zip gzip emscripten)
test_packages=(lintian unzip groff-base mandoc libgtest-dev libgmock-dev googletest libbenchmark-dev
               wine wine64 wine32:i386 xvfb xdotool x11-utils imagemagick xscreensaver xsecurelock
               xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
               fonts-ipafont-gothic procps util-linux passwd
               emscripten nodejs chromium sway grim wtype swayidle)
# tovan-gnome-idle talks to mutter's idle monitor through GDBus.
app_packages+=(libglib2.0-dev)
# tovan-wayland on KDE's compositor, headless, with its fake input from plasma-wayland-protocols
# (weston, cage and mutter come below); the idle start's systemd user units checked by
# systemd-analyze.
test_packages+=(kwin-wayland plasma-wayland-protocols libglib2.0-bin systemd)
# mutter's screen, captured as a screen cast: PipeWire with its session manager, and GStreamer's
# PipeWire source, converter and PNG encoder.
test_packages+=(pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools
                gstreamer1.0-plugins-base gstreamer1.0-plugins-good)
# The Wayland saver's tests on weston, cage, mutter and KWin (in D-Bus sessions, gdbus asking KWin
# for screenshots), and under swaylock.
test_packages+=(weston cage mutter dbus swaylock kwin-wayland libglib2.0-bin)
# MATE's screen saver with tovan chosen, in a D-Bus session of its own; the check of the package's
# desktop entry.
test_packages+=(mate-screensaver dbus-daemon desktop-file-utils)

# The Plasma wallpaper: its QML module is built against Qt 5's Quick; its tests load it in
# qmlscene and in the lock screen's greeter (libkscreenlocker5, with Plasma's QML and KConfig's
# kwriteconfig5) under a headless KWin, or KWin nested in Xvfb for the real lock.
app_packages+=(qtdeclarative5-dev)
test_packages+=(qmlscene qml-module-qtquick2 qml-module-qtquick-window2 libkscreenlocker5
                plasma-framework libkf5config-bin kwin-wayland xvfb imagemagick)

case "${1:-test}" in
  app) wanted=("${app_packages[@]}") ;;
  package) wanted=("${app_packages[@]}" "${package_packages[@]}") ;;
  test) wanted=("${app_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 app|package|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  # One line a architecture: a package installed for amd64 and i386 (Wine's pulls some in) is
  # there when either line says so.
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -x 'install ok installed' >/dev/null ||
    missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -q
# Through env: sudo would drop a variable set in front of it.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
