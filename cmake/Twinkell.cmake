# Shared helpers for the project's targets.

# Precompiled Qt headers, shared by every target that links QtCore only or more.
set(TWINKELL_PCH_HEADERS <QByteArray> <QDateTime> <QHash> <QList> <QMap> <QObject> <QString> <QStringList>
    <QTimer> <optional> <vector> <memory> <functional>)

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
  # Headers are included relative to src/ ("domain/records/RoomRecords.h") or to their own layer
  # ("records/RoomRecords.h").
  target_include_directories(${ARG_NAME} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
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
