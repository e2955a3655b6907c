# One library target per folder, each with an include directory of its own
# that holds only that folder's headers, staged under the build tree at the
# same relative path as in the sources:
#
#   build/include/<target>/files/TextFile.h -> <source>/files/TextFile.h
#
# so `#include "files/TextFile.h"` compiles only in a target that links the
# files layer, and the layering in the README's table is the build's own.
# Headers are linked (copied where the file system has no symbolic links);
# adding or removing one re-runs CMake through the glob.
function(vormelin_stage_headers target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(stage ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${stage})
  file(MAKE_DIRECTORY ${stage}/${folder})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${stage}/${folder}/${name} SYMBOLIC COPY_ON_ERROR)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${stage}>)
  else()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${stage}>)
  endif()
endfunction()

# vormelin_layer(<name> <alias> SOURCES ... [PUBLIC deps...] [PRIVATE deps...])
# A static library for the folder this is called from.
function(vormelin_layer name alias)
  cmake_parse_arguments(PARSE_ARGV 2 layer "" "" "SOURCES;PUBLIC;PRIVATE")
  add_library(${name} STATIC ${layer_SOURCES})
  add_library(${alias} ALIAS ${name})
  vormelin_stage_headers(${name})
  target_link_libraries(${name} PUBLIC ${layer_PUBLIC} PRIVATE ${layer_PRIVATE} vormelin_warnings)
endfunction()
