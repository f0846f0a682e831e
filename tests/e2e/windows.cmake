# zelvor.exe under Wine against the native tool's simulated board, which
# serves a pseudo-terminal that the Wine prefix sees as a COM port. srec_cat
# and the native tool are looked for when the tests run.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(WARNING "No Wine to run the Windows programs: no end-to-end tests")
  return()
endif()
find_program(BASH bash REQUIRED)
set(ZELVOR_NATIVE_TOOL ${PROJECT_SOURCE_DIR}/build/bin/zelvor
    CACHE FILEPATH "The Linux build's zelvor, whose 'sim' serves the board on a pseudo-terminal")
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 zelvorWine)

# zelvor_windows_e2e(SCRIPT TIMEOUT PROGRAM...): SCRIPT.sh with the examples,
# the native tool, Wine and the Windows programs it drives.
function(zelvor_windows_e2e script timeout)
  set(programs)
  foreach(target ${ARGN})
    list(APPEND programs $<TARGET_FILE:${target}>)
  endforeach()
  add_test(NAME e2e.windows.${script}
           COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/${script}.sh
                   ${ZELVOR_EXAMPLES_DIR} ${ZELVOR_NATIVE_TOOL} ${zelvorWine} ${programs})
  set_tests_properties(e2e.windows.${script} PROPERTIES TIMEOUT ${timeout})
endfunction()

zelvor_windows_e2e(write_examples 180 zelvor)
zelvor_windows_e2e(failures 180 zelvor)
# One write after another for every fault, the slow ones waiting out time-outs.
zelvor_windows_e2e(fault_matrix 600 zelvor)
zelvor_windows_e2e(ports 180 zelvor)
zelvor_windows_e2e(network_ports 300 zelvor)
zelvor_windows_e2e(trace 180 zelvor)
zelvor_windows_e2e(json_events 180 zelvor)
zelvor_windows_e2e(many_boards 300 zelvor)
zelvor_windows_e2e(exit_statuses 180 zelvor)
zelvor_windows_e2e(reset_command 180 zelvor)
zelvor_windows_e2e(closed_output 300 zelvor)
zelvor_windows_e2e(file_inputs 180 zelvor)
# Only the built-in simulated board: no COM port.
zelvor_windows_e2e(inspect 180 zelvor)
# The simulated board in zelvor.exe's own process: no COM port.
zelvor_windows_e2e(watch 180 zelvor)
# What a user reads, on the built-in simulated board: no COM port.
zelvor_windows_e2e(user_words 180 zelvor)

# ZelvorBootloader.exe on a Wine desktop in its own Xvfb, driven from outside
# by window_driver.exe as a user or a screen reader would.
add_executable(window_driver win32/window_driver.cpp)
target_include_directories(window_driver PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(window_driver PRIVATE UNICODE _UNICODE)
target_link_options(window_driver PRIVATE -municode)
zelvor_windows_e2e(loader_window 300 ZelvorBootloader window_driver)

# zelvor.exe status following ZelvorBootloader.exe runs.
zelvor_windows_e2e(status_client 300 zelvor ZelvorBootloader)

# A program that holds the status block's mutex and floods the loader with
# requests while it writes.
add_executable(hostile_client win32/hostile_client.cpp)
target_include_directories(hostile_client PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(hostile_client PRIVATE UNICODE _UNICODE)
target_link_options(hostile_client PRIVATE -municode)
zelvor_windows_e2e(hostile_client 600 zelvor ZelvorBootloader hostile_client)

# The board written from make rules after a build, through zelvor.exe and
# through the window.
zelvor_windows_e2e(ide_make 300 zelvor ZelvorBootloader window_driver)

# These add the board's keys to the prefix's HKEY_LOCAL_MACHINE, where another
# test's search would see them, and the loaders among them broadcast to every
# window of the prefix.
set_tests_properties(e2e.windows.ports e2e.windows.loader_window e2e.windows.status_client
                     e2e.windows.many_boards e2e.windows.ide_make e2e.windows.hostile_client
                     PROPERTIES RESOURCE_LOCK local_machine_registry)
# These show loader windows on the prefix's one desktop, where the window
# shown last takes the focus from a window test running beside them.
set_tests_properties(e2e.windows.status_client e2e.windows.ide_make e2e.windows.hostile_client
                     PROPERTIES RESOURCE_LOCK "local_machine_registry;wine_desktop_focus")
