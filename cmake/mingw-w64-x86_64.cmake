# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
# The libraries that scripts/build-windows-deps.sh cross-builds (SQLite,
# curl, PROJ, GDAL): a prefix, which the windows preset names.
if(VORMELIN_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VORMELIN_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The programs take the C++ runtime from its DLLs (libstdc++-6,
# libgcc_s_seh-1, libwinpthread-1), as GDAL and PROJ do: one runtime in the
# process, whose objects may pass between them.
