# vesk_area(NAME SOURCES ... POSIX ... WINDOWS ... DEPS ... PRIVATE ... WINDOWS_LIBS ...)
# One static library vesk_NAME: SOURCES everywhere, POSIX or WINDOWS by the target system, DEPS
# linked for its users too, PRIVATE and WINDOWS_LIBS (Windows only) for itself. Every area
# includes from src/, so "area/file.hpp" names a header the same way everywhere.
function(vesk_area name)
  cmake_parse_arguments(A "" "" "SOURCES;POSIX;WINDOWS;DEPS;PRIVATE;WINDOWS_LIBS" ${ARGN})
  if(WIN32)
    set(system_sources ${A_WINDOWS})
    set(system_libs ${A_WINDOWS_LIBS})
  else()
    set(system_sources ${A_POSIX})
    set(system_libs "")
  endif()
  add_library(vesk_${name} STATIC ${A_SOURCES} ${system_sources})
  target_include_directories(vesk_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vesk_${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE} ${system_libs})
endfunction()
