# The folders of src/ must include each other without a cycle, and the code
# map must name every source file.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME include_graph COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/layout/include_graph.py
           ${CMAKE_SOURCE_DIR}/src --code-map ${CMAKE_SOURCE_DIR}/docs/code-map.md)
else()
  qz_missing_tool_test(include_graph "python3 was not found, so the include graph cannot be checked. Install it (Debian: apt-get install python3), then run make clean test.")
endif()
