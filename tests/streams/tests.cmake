# Transcript cases of the streams, macro and variable files and options,
# run through build/qz in temporary directories.
add_test(NAME streams_cases
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_cases.sh $<TARGET_FILE:qz> ${CMAKE_CURRENT_LIST_DIR}/cases)
set_tests_properties(streams_cases PROPERTIES TIMEOUT 120 ENVIRONMENT "QZ_TEST_TMP=${CMAKE_BINARY_DIR}/tmp")
