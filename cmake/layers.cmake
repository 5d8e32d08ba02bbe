# The daemon's layers as static libraries, and the check that keeps them
# one-way: each layer is linked whole, with only the layers below it, into a
# small program (layer_check_onvif_<layer>), so a call that runs upward fails the
# build. Used by the top-level CMakeLists.txt.

# onvif_layer(<name> DIRS <folder>... [EXCLUDE <file>...] DEPS <target>...)
function(onvif_layer name)
  cmake_parse_arguments(L "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  set(_srcs)
  foreach(dir ${L_DIRS})
    file(GLOB _found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND _srcs ${_found})
  endforeach()
  foreach(ex ${L_EXCLUDE})
    list(FILTER _srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(NOT _srcs)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_DEPS})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    return()
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  add_executable(layer_check_${name} ${PROJECT_SOURCE_DIR}/cmake/layer_check.cpp)
  target_link_libraries(layer_check_${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>" access)
endfunction()
