# Web builds: GoogleTest from Debian's sources compiled to WebAssembly, so that the core's tests
# (pinned frames included) and the conversion tests run as WebAssembly under node, the emulator
# Emscripten's toolchain file sets.
set(TOVAN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for WebAssembly")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${TOVAN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# The WebAssembly inside the script (node's fetch cannot read a file path), memory as the
# frames need it, and node as the only host.
add_link_options(-sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node)
