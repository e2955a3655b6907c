# vormelin-cli.exe under Wine against the Linux build's vormelin-cli, byte
# for byte, on the same inputs (the test command passes the Linux one).
set(VORMELIN_REFERENCE_CLI "" CACHE FILEPATH "The Linux vormelin-cli that vormelin-cli.exe must agree with")
if(VORMELIN_REFERENCE_CLI)
  add_test(NAME cli_windows_matches_linux
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows-matches-linux.sh ${VORMELIN_REFERENCE_CLI}
      $<TARGET_FILE:vormelin-cli> ${VORMELIN_WINE_RUN} ${CMAKE_CURRENT_BINARY_DIR}/windows-matches-linux)
  set_tests_properties(cli_windows_matches_linux PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
endif()
