#!/usr/bin/env bash
# Builds the release files into dist/ and prints their paths:
#   dist/tovan_<version>_<arch>.deb     the Debian package: the X11 and Wayland savers,
#                                       tovan-add-to-xscreensaver, tovan-gnome-idle and the two
#                                       systemd user units, tovan-render, the Plasma wallpaper, the
#                                       manual pages (the README's "What is installed" lists every
#                                       file)
#   dist/tovan-<version>-windows.zip    tovan.scr, tovan64.scr, the licence and how to install
#   dist/tovan.html                      the web page, one self-contained file
# Installs the Debian packages it needs that are missing, as the other scripts do.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
jobs=$(nproc)

# The Linux programs with Debian's build flags (hardening included), as Debian builds its packages.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset app \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build --preset app -j "$jobs"
for preset in app-mingw-i686 app-mingw-x86_64 app-web; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

version=$(sed -n 's/^#define TOVAN_VERSION "\(.*\)"$/\1/p' build/app/generated/tovan_version.h)
[[ -n "$version" ]] || { echo "no version in build/app/generated/tovan_version.h" >&2; exit 1; }
mkdir -p dist
dist=$PWD/dist

# The .deb, by CPack from the app build.
deb=$dist/tovan_${version}_$(dpkg --print-architecture).deb
rm -rf build/app/package
(cd build/app && cpack -G DEB -B "$PWD/package" >/dev/null)
mv -f build/app/package/"$(basename "$deb")" "$deb"

# The zip: both savers with the licence and the install text, as their builds install them.
zip=$dist/tovan-${version}-windows.zip
stage=build/windows-zip
rm -rf "$stage" "$zip"
for preset in app-mingw-i686 app-mingw-x86_64; do
  cmake --install "build/$preset" --prefix "$stage" --strip >/dev/null
done
# -X: no extra Unix attributes, -j: files at the top of the archive.
(cd "$stage" && zip -q -X -9 "$zip" tovan.scr tovan64.scr LICENSE.txt INSTALL.txt)

# The page as it is built: everything it needs is inside it.
page=$dist/tovan.html
cp -f build/app-web/web/tovan.html "$page"

echo "$deb"
echo "$zip"
echo "$page"
