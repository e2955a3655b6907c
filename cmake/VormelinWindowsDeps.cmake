# The Windows cross-build's libraries: SQLite, curl, PROJ and GDAL from the
# prefix that scripts/build-windows-deps.sh builds from Debian's sources
# (VORMELIN_WINDOWS_DEPS, which the toolchain file adds to the places searched),
# and the C++ runtime's DLLs from the mingw-w64 compiler. Installed beside the
# programs, with PROJ's and GDAL's data in share/ beside their folder (bin/),
# where PROJ looks relative to its DLL and Vormelin points GDAL
# (files/ogr/GdalData.h).
set(VORMELIN_WINDOWS_DEPS "" CACHE PATH "The prefix of the Windows libraries (scripts/build-windows-deps.sh)")
set(vormelin_with_deps OFF)
if(VORMELIN_GDAL OR VORMELIN_PROJ)
  set(vormelin_with_deps ON)
endif()
if(vormelin_with_deps AND NOT EXISTS "${VORMELIN_WINDOWS_DEPS}/.complete")
  message(FATAL_ERROR "The Windows build with GDAL and PROJ needs their Windows libraries, and "
    "VORMELIN_WINDOWS_DEPS (\"${VORMELIN_WINDOWS_DEPS}\") holds none: run ./scripts/build-windows-deps.sh, which builds them "
    "from Debian's sources once into a cache and links build-windows-deps to it (or configure with "
    "-DVORMELIN_GDAL=OFF -DVORMELIN_PROJ=OFF for the programs without them)")
endif()

set(VORMELIN_WINDOWS_DLLS)
if(vormelin_with_deps)
  file(GLOB VORMELIN_WINDOWS_DLLS ${VORMELIN_WINDOWS_DEPS}/bin/*.dll)
endif()
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
    OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${runtime_path}" OR NOT EXISTS "${runtime_path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${runtime}: is Debian's g++-mingw-w64-x86-64-posix installed?")
  endif()
  list(APPEND VORMELIN_WINDOWS_DLLS ${runtime_path})
endforeach()

# Where Wine finds the DLLs for the programs of this build (wine-run.sh).
set(VORMELIN_WINE_PATH)
foreach(dll IN LISTS VORMELIN_WINDOWS_DLLS)
  get_filename_component(folder ${dll} DIRECTORY)
  string(REPLACE "/" "\\" folder "Z:${folder}")
  list(APPEND VORMELIN_WINE_PATH ${folder})
endforeach()
list(REMOVE_DUPLICATES VORMELIN_WINE_PATH)

install(FILES ${VORMELIN_WINDOWS_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vormelin)
if(NOT vormelin_with_deps)
  return()
endif()
install(DIRECTORY ${VORMELIN_WINDOWS_DEPS}/share/proj ${VORMELIN_WINDOWS_DEPS}/share/gdal
  DESTINATION ${CMAKE_INSTALL_DATADIR})
# The build's programs find the data as the installed ones do, in share/
# beside their folder (build-windows/cli/vormelin-cli.exe: build-windows/share).
foreach(data proj gdal)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/share)
  file(CREATE_LINK ${VORMELIN_WINDOWS_DEPS}/share/${data} ${PROJECT_BINARY_DIR}/share/${data} SYMBOLIC)
endforeach()
install(DIRECTORY ${VORMELIN_WINDOWS_DEPS}/share/doc/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc
  FILES_MATCHING PATTERN copyright)
