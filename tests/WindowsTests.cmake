# The tests of the Windows programs in the mingw-w64 cross-build, run under
# Wine (scripts/test-wine.sh runs them under Xvfb): the files layer's own
# tests, the COM client against a stand-in automation server, vormelin.exe
# and vormelin-earth.exe driven as a user drives them, and vormelin-cli.exe
# against the Linux build.

# The test programs and the stand-in carry the C++ runtime inside, so that
# they run without the DLLs that the programs under test must bring.
add_link_options(-static)

# GoogleTest from Debian's sources, built for Windows.
set(VORMELIN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VORMELIN_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)
if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()

add_library(vormelin_test_support INTERFACE)
target_include_directories(vormelin_test_support INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vormelin_test_support INTERFACE GTest::gtest vormelin_warnings)

# Every test program runs through the build's Wine, in a prefix of its own.
set(VORMELIN_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
set(VORMELIN_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run.sh)
configure_file(support/wine-run.sh.in ${VORMELIN_WINE_RUN} @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VORMELIN_WINE_RUN})

add_test(NAME wine.prefix COMMAND ${VORMELIN_WINE_RUN} --prepare)
add_test(NAME wine.stop COMMAND ${VORMELIN_WINE_RUN} --stop)
set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)

# A Windows test: needs the prefix, and the tests that register the stand-in
# in it take turns.
function(vormelin_wine_test name)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK wine-registry ${ARGN})
endfunction()

# The files layer on Windows's file calls: the tests that hold on every
# system and those of Windows's own (files/FilesTests.cmake says which).
include(files/FilesTests.cmake)
add_executable(vormelin_files_tests ${VORMELIN_FILES_TESTS} ${VORMELIN_FILES_WINDOWS_TESTS})
target_link_libraries(vormelin_files_tests PRIVATE Vormelin::Files vormelin_test_support GTest::gtest_main)
add_test(NAME files COMMAND vormelin_files_tests)
set_tests_properties(files PROPERTIES FIXTURES_REQUIRED wine)

add_subdirectory(sampling/com)
add_subdirectory(earth/comserver)
add_subdirectory(app/win32)
add_subdirectory(earth/win32)
add_subdirectory(cli)
add_subdirectory(dist)
