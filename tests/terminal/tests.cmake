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
qz_script_test(console_terminal ${CMAKE_CURRENT_LIST_DIR}/console_test.sh 120)

# What a user meets in a terminal: Ctrl-D, history, shell commands, batch runs.
qz_script_test(user_terminal ${CMAKE_CURRENT_LIST_DIR}/user_test.sh 120)
qz_script_test(stream_lines ${CMAKE_CURRENT_LIST_DIR}/stream_lines_test.sh 60)

# The browser in a tmux pane: F7, a list, Edit of a macro in the editor.
qz_script_test(browser_terminal ${CMAKE_CURRENT_LIST_DIR}/browser_test.sh 120)

# Signals: stops, ends that write everything, children, full pipes (tmux).
qz_script_test(signals ${CMAKE_CURRENT_LIST_DIR}/signals_test.sh 120)

# Resource limits and write errors: ulimit, full devices, the printer.
qz_script_test(limits ${CMAKE_CURRENT_LIST_DIR}/limits_test.sh 60
               "QZ_SANITIZE=$<IF:$<BOOL:${QZ_SANITIZE}>,ON,OFF>")

# The monitor in a tmux pane: stepping a macro, a step command, the break key.
qz_script_test(monitor_terminal ${CMAKE_CURRENT_LIST_DIR}/monitor_test.sh 120)

# EDIT on a string in a tmux pane.
qz_script_test(editor_terminal ${CMAKE_CURRENT_LIST_DIR}/editor_test.sh 120)

# The front end in tmux panes: a batch run's whole output left behind, a
# small terminal, resizes, NO_COLOR, TERM=dumb, errors on stderr.
qz_script_test(frontend_terminal ${CMAKE_CURRENT_LIST_DIR}/frontend_test.sh 120)

# Keys in a tmux pane: characters sharing a key's code, Ctrl-D and F10 after
# an emptied line, Ctrl-Z and fg, the OS prompt's own history.
qz_script_test(keys_terminal ${CMAKE_CURRENT_LIST_DIR}/keys_test.sh 120)

# Files replaced whole, printer commands, idle writes, UTF-8 text files,
# "#!" macros and the history file (partly in a tmux pane).
qz_script_test(safety ${CMAKE_CURRENT_LIST_DIR}/safety_test.sh 120)
