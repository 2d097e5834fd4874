# The terminal test: a probe program in a tmux pane, driven by send-keys.
add_executable(qz_terminal_probe ${CMAKE_CURRENT_LIST_DIR}/probe.cpp)
target_link_libraries(qz_terminal_probe PRIVATE qzcore)
add_test(NAME terminal
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/terminal_test.sh $<TARGET_FILE:qz_terminal_probe>)
set_tests_properties(terminal PROPERTIES TIMEOUT 180
                     ENVIRONMENT "QZ_TEST_TMP=${CMAKE_BINARY_DIR}/tmp")
add_test(NAME stream
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/stream_test.sh $<TARGET_FILE:qz_terminal_probe>)
set_tests_properties(stream PROPERTIES TIMEOUT 60 ENVIRONMENT "QZ_TEST_TMP=${CMAKE_BINARY_DIR}/tmp")

# The teletype benchmark program (bench/platform_tty.sh runs it; not a test).
add_executable(qz_platform_tty_bench ${CMAKE_SOURCE_DIR}/bench/platform_tty_bench.cpp)
target_link_libraries(qz_platform_tty_bench PRIVATE qzcore util)

# The interpreter's console in a tmux pane.
add_test(NAME console_terminal
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/console_test.sh $<TARGET_FILE:qz>)
set_tests_properties(console_terminal PROPERTIES TIMEOUT 120
                     ENVIRONMENT "QZ_TEST_TMP=${CMAKE_BINARY_DIR}/tmp")

# What a user meets in a terminal: Ctrl-D, history, shell commands, batch runs.
add_test(NAME user_terminal
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/user_test.sh $<TARGET_FILE:qz>)
set_tests_properties(user_terminal PROPERTIES TIMEOUT 120
                     ENVIRONMENT "QZ_TEST_TMP=${CMAKE_BINARY_DIR}/tmp")
add_test(NAME stream_lines
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/stream_lines_test.sh $<TARGET_FILE:qz>)
set_tests_properties(stream_lines PROPERTIES TIMEOUT 60
                     ENVIRONMENT "QZ_TEST_TMP=${CMAKE_BINARY_DIR}/tmp")

# The browser in a tmux pane: F7, a list, Edit of a macro in the editor.
add_test(NAME browser_terminal
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/browser_test.sh $<TARGET_FILE:qz>)
set_tests_properties(browser_terminal PROPERTIES TIMEOUT 120
                     ENVIRONMENT "QZ_TEST_TMP=${CMAKE_BINARY_DIR}/tmp")

# Signals: stops, ends that write everything, children, full pipes (tmux).
add_test(NAME signals COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/signals_test.sh $<TARGET_FILE:qz>)
set_tests_properties(signals PROPERTIES TIMEOUT 120
                     ENVIRONMENT "QZ_TEST_TMP=${CMAKE_BINARY_DIR}/tmp")

# Resource limits and write errors: ulimit, full devices, the printer.
add_test(NAME limits COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/limits_test.sh $<TARGET_FILE:qz>)
set_tests_properties(limits PROPERTIES TIMEOUT 60
                     ENVIRONMENT "QZ_TEST_TMP=${CMAKE_BINARY_DIR}/tmp;QZ_SANITIZE=$<IF:$<BOOL:${QZ_SANITIZE}>,ON,OFF>")

# The monitor in a tmux pane: stepping a macro, a step command, the break key.
add_test(NAME monitor_terminal
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/monitor_test.sh $<TARGET_FILE:qz>)
set_tests_properties(monitor_terminal PROPERTIES TIMEOUT 120
                     ENVIRONMENT "QZ_TEST_TMP=${CMAKE_BINARY_DIR}/tmp")

# EDIT on a string in a tmux pane.
add_test(NAME editor_terminal
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/editor_test.sh $<TARGET_FILE:qz>)
set_tests_properties(editor_terminal PROPERTIES TIMEOUT 120
                     ENVIRONMENT "QZ_TEST_TMP=${CMAKE_BINARY_DIR}/tmp")
