# Installs the build into a fresh folder and reads the desktop's cache of entries there: the installation refreshed
# it, and the twinkell: link scheme leads to Twinkell's entry.
# Usage: cmake -DBUILD=<build folder> -DPREFIX=<scratch folder> -P install-registers-scheme.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE installed
                OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${installed})")
endif()
set(cache "${PREFIX}/share/applications/mimeinfo.cache")
if(NOT EXISTS "${cache}")
  message(FATAL_ERROR "the installation left no ${cache}: the desktop database was not refreshed")
endif()
file(READ "${cache}" entries)
if(NOT entries MATCHES "x-scheme-handler/twinkell=twinkell.desktop;")
  message(FATAL_ERROR "the twinkell: scheme does not lead to the entry:\n${entries}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
