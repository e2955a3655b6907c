# The files layer's tests, declared once for both builds (tests/CMakeLists.txt
# and, for the cross-build under Wine, tests/WindowsTests.cmake).
#
# On every system:
set(VORMELIN_FILES_TESTS
  files/CollectionFileTest.cpp
  files/LineScanTest.cpp
  files/CollectionBlocksTest.cpp
  files/JoinRowsTest.cpp
  files/SurveyExportTest.cpp
  files/FileTargetTest.cpp
  files/TextFileTest.cpp)
# On POSIX systems only, as what they test is POSIX's own or Windows does it
# otherwise: modes and owners, symbolic links (which Windows lets only some
# users make), FIFOs and /dev devices, descriptors named as files (/dev/fd/3),
# fork and signals, RLIMIT_FSIZE, and the C library's words for errno values.
set(VORMELIN_FILES_POSIX_TESTS
  files/FileTargetPosixTest.cpp
  files/TextFilePosixTest.cpp)
# On Windows only: names that are one file in any case, devices and named
# pipes.
set(VORMELIN_FILES_WINDOWS_TESTS
  files/FileTargetWindowsTest.cpp)
