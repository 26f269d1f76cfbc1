# Installs the build into a scratch prefix and checks that XScreenSaver would find tovan there:
# the program in libexec/xscreensaver, its settings file in share/xscreensaver/config, and every
# value that file's delay slider can give accepted by the program.
# Called with -DBUILD_DIR=... -DPREFIX=...
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(program "${PREFIX}/libexec/xscreensaver/tovan")
set(settings "${PREFIX}/share/xscreensaver/config/tovan.xml")
if(NOT EXISTS "${program}" OR IS_DIRECTORY "${program}")
  message(FATAL_ERROR "no program at ${program}")
endif()
if(NOT EXISTS "${settings}")
  message(FATAL_ERROR "no settings file at ${settings}")
endif()

file(READ "${settings}" xml)
foreach(needed "<screensaver name=\"tovan\"" "<command arg=\"-root\"/>" "</screensaver>")
  string(FIND "${xml}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "tovan.xml lacks ${needed}")
  endif()
endforeach()
if(NOT xml MATCHES "<number id=\"delay\" type=\"slider\" arg=\"([^\"%]*)%\"([^/]*)/>")
  message(FATAL_ERROR "tovan.xml has no delay slider")
endif()
string(STRIP "${CMAKE_MATCH_1}" option)
set(attributes "${CMAKE_MATCH_2}")
foreach(name low high default)
  if(NOT attributes MATCHES "[ \n]${name}=\"([0-9]+)\"")
    message(FATAL_ERROR "the delay slider has no ${name}")
  endif()
  # With a display that cannot be opened the program stops at status 1 once its options are
  # good, and at status 2 when they are not.
  execute_process(COMMAND "${program}" -root ${option} ${CMAKE_MATCH_1} -display :65533
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
  if(NOT status EQUAL 1)
    message(FATAL_ERROR "'${option} ${CMAKE_MATCH_1}' (${name}) gives status ${status}: ${error}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
