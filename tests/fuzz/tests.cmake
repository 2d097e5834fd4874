# Random sessions through build/qz (a short run; QZ_FUZZ_SESSIONS sets a longer one by hand).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME fuzz_sessions COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_qz.py
           $<TARGET_FILE:qz>)
  set_tests_properties(fuzz_sessions PROPERTIES TIMEOUT 120 ENVIRONMENT "QZ_TEST_CLOCK=1")
else()
  qz_missing_tool_test(fuzz_sessions "python3 was not found, so the random sessions cannot run. Install it (Debian: apt-get install python3), then run make clean test.")
endif()
qz_script_test(printer_break ${CMAKE_CURRENT_LIST_DIR}/printer_break_test.sh 60)
