# vesk_test(NAME LABEL unit|integration|e2e SOURCES ... LIBS ...)
# Builds one GoogleTest executable and registers each of its cases with CTest under LABEL. A
# cross build cannot run its tests while building: there each executable is listed in
# windows-tests.txt instead, for windows/test.sh to run under Wine.
function(vesk_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock_main)
  target_compile_definitions(${name} PRIVATE
    VESK_BINARY="$<TARGET_FILE:vesk>"
    VESK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(CMAKE_CROSSCOMPILING)
    set_property(GLOBAL APPEND PROPERTY VESK_CROSS_TESTS ${name})
  else()
    gtest_discover_tests(${name}
      PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# Writes the list of cross-built test executables, one file name a line.
function(vesk_write_cross_tests)
  get_property(names GLOBAL PROPERTY VESK_CROSS_TESTS)
  set(lines "")
  foreach(name IN LISTS names)
    string(APPEND lines "$<TARGET_FILE_NAME:${name}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/windows-tests.txt CONTENT "${lines}")
endfunction()
