# Shared helpers for the project's targets.

# Precompiled Qt headers, shared by every target that links QtCore only or more.
set(TWINKELL_PCH_HEADERS <QByteArray> <QDateTime> <QHash> <QList> <QMap> <QObject> <QString> <QStringList>
    <QTimer> <optional> <vector> <memory> <functional>)

# The layers of src/, lowest first. A layer includes its own headers and those of the layers below it, always
# spelled from src/ with the layer's name ("domain/records/RoomRecords.h"); backend and media stand side by side
# and see neither each other nor anything above them.
set(TWINKELL_LAYERS domain platform backend media model kit scenes screens shell)
set(TWINKELL_LAYERS_SEEN_BY_domain domain)
set(TWINKELL_LAYERS_SEEN_BY_platform domain platform)
set(TWINKELL_LAYERS_SEEN_BY_backend domain platform backend)
set(TWINKELL_LAYERS_SEEN_BY_media domain platform media)
set(TWINKELL_LAYERS_SEEN_BY_model domain platform backend media model)
set(TWINKELL_LAYERS_SEEN_BY_kit ${TWINKELL_LAYERS_SEEN_BY_model} kit)
set(TWINKELL_LAYERS_SEEN_BY_scenes ${TWINKELL_LAYERS_SEEN_BY_kit} scenes)
set(TWINKELL_LAYERS_SEEN_BY_screens ${TWINKELL_LAYERS_SEEN_BY_scenes} screens)
set(TWINKELL_LAYERS_SEEN_BY_shell ${TWINKELL_LAYERS_SEEN_BY_screens} shell)

# twinkell_layer_include_dir(<layer> <out-var>)
# A folder of the build holding one link per layer that <layer> may see, each to that layer's folder of src/: on
# a layer's include path in place of src/, it makes an include that runs up a layer fail to compile.
function(twinkell_layer_include_dir layer out)
  set(dir "${PROJECT_BINARY_DIR}/layers/${layer}")
  file(MAKE_DIRECTORY "${dir}")
  foreach(seen ${TWINKELL_LAYERS_SEEN_BY_${layer}})
    if(NOT EXISTS "${dir}/${seen}")
      file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${seen}" "${dir}/${seen}" SYMBOLIC)
    endif()
  endforeach()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# twinkell_add_layer(NAME <target> LIBS <libs...> [EXCLUDE <files...>])
# One static library for one folder of src/, built from every source file in it but the excluded ones.
function(twinkell_add_layer)
  cmake_parse_arguments(ARG "" "NAME" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  add_library(${ARG_NAME} STATIC ${sources})
  get_filename_component(layer "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  if(NOT DEFINED TWINKELL_LAYERS_SEEN_BY_${layer})
    message(FATAL_ERROR "src/${layer} is not one of the layers: ${TWINKELL_LAYERS}")
  endif()
  twinkell_layer_include_dir(${layer} layer_include_dir)
  target_include_directories(${ARG_NAME} PUBLIC "${layer_include_dir}")
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
  target_precompile_headers(${ARG_NAME} PRIVATE ${TWINKELL_PCH_HEADERS})
endfunction()

# twinkell_add_tests(LIBS <libs...> [LABELS <labels...>] [WRAPPER <command...>])
# One QtTest executable per tst_*.cpp file in the current folder, each registered with CTest. A test is one
# translation unit, so a precompiled header would cost more than it saves there.
function(twinkell_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;WRAPPER;EXTRA_SOURCES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  foreach(test_source ${tests})
    get_filename_component(test_name "${test_source}" NAME_WE)
    add_executable(${test_name} ${test_source} ${ARG_EXTRA_SOURCES})
    target_link_libraries(${test_name} PRIVATE Qt6::Test ${ARG_LIBS})
    # Header-only helpers every test may use (the artifact folder); the compiled support is a library of its own.
    target_include_directories(${test_name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
    add_test(NAME ${test_name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${test_name}>)
    set_tests_properties(${test_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TWINKELL_TEST_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts;${TWINKELL_SANITIZER_ENVIRONMENT}"
      LABELS "${ARG_LABELS}" TIMEOUT 300)
  endforeach()
endfunction()

# twinkell_library_soname(<variable> <pkg-config prefix> <library name>)
# The soname of a library found by pkg_check_modules (<prefix>_LINK_LIBRARIES holds its file), for a library the
# program opens only when first needed (LibraryOnDemand) rather than links: the same major version is opened.
function(twinkell_library_soname variable prefix name)
  set(file "")
  foreach(candidate ${${prefix}_LINK_LIBRARIES})
    get_filename_component(candidate_name "${candidate}" NAME)
    if(candidate_name STREQUAL "lib${name}.so")
      set(file "${candidate}")
    endif()
  endforeach()
  if(file STREQUAL "" OR NOT CMAKE_OBJDUMP)
    message(FATAL_ERROR "Cannot read the soname of lib${name}: no library file or no objdump")
  endif()
  execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${file}" OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  string(REGEX MATCH "SONAME +([^ \n]+)" found "${headers}")
  if(failed OR NOT found)
    message(FATAL_ERROR "${file} names no soname")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# twinkell_use_library_on_demand(<target> <pkg-config prefix> <library name> <definition>)
# Compiles <target> against the library's headers without linking it, and defines <definition> as its soname.
function(twinkell_use_library_on_demand target prefix name definition)
  twinkell_library_soname(soname ${prefix} ${name})
  # As system headers, as when linked: their own warnings are not ours.
  target_include_directories(${target} SYSTEM PRIVATE ${${prefix}_INCLUDE_DIRS})
  target_compile_options(${target} PRIVATE ${${prefix}_CFLAGS_OTHER})
  target_compile_definitions(${target} PRIVATE ${definition}="${soname}")
endfunction()
