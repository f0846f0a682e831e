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

foreach(script write_examples failures ports fault_matrix)
  add_test(NAME e2e.windows.${script}
           COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/${script}.sh
                   ${ZELVOR_EXAMPLES_DIR} ${ZELVOR_NATIVE_TOOL}
                   ${zelvorWine} $<TARGET_FILE:zelvor>)
  set_tests_properties(e2e.windows.${script} PROPERTIES TIMEOUT 180)
endforeach()
# One write after another for every fault, the slow ones waiting out time-outs.
set_tests_properties(e2e.windows.fault_matrix PROPERTIES TIMEOUT 600)
# Adds the board's keys to the prefix's HKEY_LOCAL_MACHINE, where another
# test's search would see them.
set_tests_properties(e2e.windows.ports PROPERTIES RESOURCE_LOCK local_machine_registry)

# ZelvorBootloader.exe on a Wine desktop in its own Xvfb, driven from outside
# by window_driver.exe as a user or a screen reader would.
add_executable(window_driver win32/window_driver.cpp)
target_include_directories(window_driver PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(window_driver PRIVATE UNICODE _UNICODE)
target_link_options(window_driver PRIVATE -municode)
add_test(NAME e2e.windows.loader_window
         COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/loader_window.sh
                 ${ZELVOR_EXAMPLES_DIR} ${ZELVOR_NATIVE_TOOL}
                 ${zelvorWine} $<TARGET_FILE:ZelvorBootloader> $<TARGET_FILE:window_driver>)
# It finds its board through registry keys of its own, and its loader's
# broadcasts reach every window of the prefix.
set_tests_properties(e2e.windows.loader_window PROPERTIES TIMEOUT 300
                     RESOURCE_LOCK local_machine_registry)

# zelvor.exe status following ZelvorBootloader.exe runs; their broadcasts
# reach every window of the prefix, and the board is offered in the registry.
add_test(NAME e2e.windows.status_client
         COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/status_client.sh
                 ${ZELVOR_EXAMPLES_DIR} ${ZELVOR_NATIVE_TOOL}
                 ${zelvorWine} $<TARGET_FILE:zelvor> $<TARGET_FILE:ZelvorBootloader>)
set_tests_properties(e2e.windows.status_client PROPERTIES TIMEOUT 300
                     RESOURCE_LOCK local_machine_registry)
