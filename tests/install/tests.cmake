# make install into scratch prefixes, and the manual page against the program and docs/.
add_test(NAME install
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(install PROPERTIES TIMEOUT 120 ENVIRONMENT "QZ_TEST_TMP=${CMAKE_BINARY_DIR}/tmp")
