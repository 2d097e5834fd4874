# Transcript and screen cases: every *.cases file runs through build/qz.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  file(GLOB QZ_CASE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/cases/*.cases)
  add_test(NAME cases COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/cases/run_cases.py
           $<TARGET_FILE:qz> ${QZ_CASE_FILES} ${CMAKE_SOURCE_DIR}/tests/cases/streams)
  set_tests_properties(cases PROPERTIES TIMEOUT 300 ENVIRONMENT "QZ_TEST_TMP=${CMAKE_BINARY_DIR}/tmp")
  # The worked examples of README and docs/ are the cases of readme.cases, shown line for line.
  file(GLOB QZ_DOC_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
  add_test(NAME readme COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/cases/readme_check.py
           ${CMAKE_SOURCE_DIR}/README.md ${QZ_DOC_PAGES} ${CMAKE_SOURCE_DIR}/tests/cases/readme.cases)
else()
  message(WARNING "python3 not found: `make test` fails until it is installed")
  qz_missing_tool_test(cases "python3 was not found, so the transcript cases cannot run. Install it (Debian: apt-get install python3), then run make clean test.")
endif()
