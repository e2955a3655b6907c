# cmake -DROOT=<source tree> -P CheckLayerIncludes.cmake
# cmake -DFILES=<file;file…> -P CheckLayerIncludes.cmake
#
# Fails, naming each place, when a source includes a header by a path that
# climbs out of its folder ("../geodesy/GaussKruger.h") or by an absolute
# path: such an include reaches a layer's header without the staged include
# folder (VormelinLayer.cmake), so the layering of the README's table would
# no longer be the build's own. Headers of another layer are included by
# their path from the source root ("geodesy/GaussKruger.h").
cmake_minimum_required(VERSION 3.25)  # GLOB_RECURSE does not follow links (a Wine prefix links to /)
if(NOT FILES)
  # The source folders, not the build trees beside them.
  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
  list(FILTER folders EXCLUDE REGEX "^(build.*|\\..*)$")
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY ${ROOT}/${folder})
      file(GLOB_RECURSE found LIST_DIRECTORIES false ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.hpp
        ${ROOT}/${folder}/*.c ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.inc)
      list(APPEND FILES ${found})
    endif()
  endforeach()
endif()
set(found "")
foreach(source IN LISTS FILES)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]")
      set(included ${CMAKE_MATCH_1})
      if(included MATCHES "(^|/)\\.\\.(/|$)" OR included MATCHES "^/" OR included MATCHES "^[A-Za-z]:")
        file(RELATIVE_PATH shown ${CMAKE_CURRENT_LIST_DIR}/.. ${source})
        string(APPEND found "\n  ${shown}: #include \"${included}\"")
      endif()
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "these sources include a header by a relative or absolute path:${found}\n"
    "include it by its path from the source root (\"geodesy/GaussKruger.h\"), from a layer this "
    "folder may use (README.md, \"Layout\")")
endif()
