# The Windows installer, vormelin-VERSION-win64-setup.exe, with NSIS (Debian's
# nsis package) from dist/windows/vormelin.nsi:
#
#   cmake --build --preset windows --target package
#
# installs the build into build-windows/installer/stage (the programs, their
# DLLs and PROJ's and GDAL's data, all stripped), adds the sample data and the
# README as HTML (python3-markdown), lists the files for the installer and its
# uninstaller and runs makensis.
find_program(VORMELIN_MAKENSIS makensis)
# Debian's python3 first, the one python3-markdown is for.
find_program(VORMELIN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(VORMELIN_PYTHON3 python3)

install(FILES ${PROJECT_SOURCE_DIR}/data/luxembourg-30s.tif ${PROJECT_SOURCE_DIR}/data/sample-collection.txt
  ${PROJECT_SOURCE_DIR}/data/README.md DESTINATION data)

# CMake keeps the target name "package" for CPack while a build folder holds
# CPack's configuration, as one configured before the installer came does.
file(REMOVE ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake)
set(installer_folder ${PROJECT_BINARY_DIR}/installer)
set(VORMELIN_INSTALLER ${PROJECT_BINARY_DIR}/vormelin-${PROJECT_VERSION}-win64-setup.exe)
if(NOT VORMELIN_MAKENSIS OR NOT VORMELIN_PYTHON3)
  add_custom_target(package
    COMMAND ${CMAKE_COMMAND} -E echo "The installer needs makensis and python3 with its markdown module: run ./scripts/build-windows-deps.sh, which installs Debian's nsis and python3-markdown"
    COMMAND ${CMAKE_COMMAND} -E false)
  return()
endif()
add_custom_target(package
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${installer_folder}
  COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${installer_folder}/stage --strip
  COMMAND ${CMAKE_COMMAND} -DSTAGE=${installer_folder}/stage -DLISTS=${installer_folder} -DSTRIP=${CMAKE_STRIP}
    -DPYTHON3=${VORMELIN_PYTHON3} -DSOURCE=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/VormelinWindowsStage.cmake
  COMMAND ${VORMELIN_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DLISTS=${installer_folder}
    -DOUTFILE=${VORMELIN_INSTALLER} ${PROJECT_SOURCE_DIR}/dist/windows/vormelin.nsi
  COMMENT "Making the installer ${VORMELIN_INSTALLER}"
  VERBATIM)
add_dependencies(package vormelin vormelin-cli)
if(TARGET vormelin-earth)
  add_dependencies(package vormelin-earth)
endif()
