# Windows builds make an NSIS installer instead (cmake/VormelinWindowsInstaller.cmake).
if(WIN32)
  include(VormelinWindowsInstaller)
  return()
endif()
# `cpack -G DEB` in a build folder makes vormelin_<version>-<release>_<arch>.deb:
# every installed file under /usr, the library dependencies computed from the
# programs by dpkg-shlibdeps (dpkg-dev, file), and what the programs load at
# run time named by hand.
set(CPACK_PACKAGE_NAME vormelin)
set(CPACK_PACKAGE_VENDOR "Vormelin project")
# No real address yet: the .invalid domain says so.
set(CPACK_PACKAGE_CONTACT "Vormelin project <maintainers@vormelin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terrain under a map view to CASS and MapGIS survey point files")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The summary above is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vormelin samples a regular grid of terrain points (latitude, longitude,
altitude) under the view of a terrain viewer, keeps them in a collection
table saved as comma text, converts them to Gauss-Krüger 3-degree plane
coordinates on WGS 84 and writes CASS and MapGIS point files.
.
The package holds the desktop program vormelin (Chinese windows), the
terrain viewer vormelin-earth, which shows any DEM GDAL reads and answers
terrain queries on the D-Bus session bus, the command-line tool
vormelin-cli, and a sample DEM of Luxembourg.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: Qt's platform
# plugins (no window without them) and a session bus for the terrain viewer.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, default-dbus-session-bus | dbus-session-bus")
# Qt's dialogs in Chinese, and the Chinese faces the windows ask for.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-arphic-uming, fonts-wqy-microhei")

include(CPack)
