# The speed caches must not change anything a user sees: the transcript and
# screen cases run again with QZ_NOCACHE=1 (so both ways must give the same
# bytes), and random programs are run both ways and compared.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  file(GLOB QZ_CASE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/cases/*.cases)
  add_test(NAME cases_nocache COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/cases/run_cases.py
           $<TARGET_FILE:qz> ${QZ_CASE_FILES} ${CMAKE_SOURCE_DIR}/tests/cases/streams)
  set_tests_properties(cases_nocache PROPERTIES TIMEOUT 300
                       ENVIRONMENT "QZ_TEST_TMP=${CMAKE_BINARY_DIR}/tmp-nocache;QZ_NOCACHE=1")
  add_test(NAME differential COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/speed/differential.py
           $<TARGET_FILE:qz>)
  set_tests_properties(differential PROPERTIES TIMEOUT 120 ENVIRONMENT "QZ_DIFF_SECONDS=20;QZ_TEST_CLOCK=1")
  # Costs that must stay flat as the text or table around them grows, in
  # instructions counted by callgrind (which cannot run a sanitized build).
  if(NOT QZ_SANITIZE)
    find_program(QZ_VALGRIND valgrind)
    if(QZ_VALGRIND)
      add_test(NAME scaling COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/speed/scaling.py
               $<TARGET_FILE:qz>)
      set_tests_properties(scaling PROPERTIES TIMEOUT 300
                           ENVIRONMENT "QZ_TEST_TMP=${CMAKE_BINARY_DIR}/tmp-scaling;QZ_TEST_CLOCK=1")
    else()
      qz_missing_tool_test(scaling "valgrind was not found, so the scaling test cannot count instructions. Install it (Debian: apt-get install valgrind), then run make clean test.")
    endif()
  endif()
else()
  qz_missing_tool_test(cases_nocache "python3 was not found, so the cache comparisons cannot run. Install it (Debian: apt-get install python3), then run make clean test.")
endif()
