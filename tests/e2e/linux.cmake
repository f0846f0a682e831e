# srec_cat is looked for when the tests run, so that building the tool needs
# nothing beyond the compiler.
find_program(BASH bash REQUIRED)

foreach(script write_examples failures ports fault_matrix exit_statuses trace json_events
                many_boards inspect watch)
  add_test(NAME e2e.linux.${script}
           COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/${script}.sh
                   ${ZELVOR_EXAMPLES_DIR} ${ZELVOR_TOOL_UNDER_TEST})
  set_tests_properties(e2e.linux.${script} PROPERTIES TIMEOUT 120)
endforeach()
if(CMAKE_CROSSCOMPILING)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator)
  get_filename_component(emulator ${emulator} NAME)
  set_tests_properties(e2e.linux.exit_statuses PROPERTIES ENVIRONMENT
                       ZELVOR_E2E_PROCESS_NAME=${emulator})
endif()
# One write after another for every fault, the slow ones waiting out time-outs.
set_tests_properties(e2e.linux.fault_matrix PROPERTIES TIMEOUT 300)

# The loader window, where Qt was found, on an Xvfb screen of its own.
if(TARGET zelvor-bootloader)
  add_test(NAME e2e.linux.loader_window
           COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/loader_window_linux.sh
                   ${ZELVOR_EXAMPLES_DIR} ${ZELVOR_TOOL_UNDER_TEST} $<TARGET_FILE:zelvor-bootloader>)
  set_tests_properties(e2e.linux.loader_window PROPERTIES TIMEOUT 300)
endif()

# The tool against the bootloader's own code on a simulated PIC18F2550 under
# gpsim; skipped (77) only where gpsim is not installed. Not for a build for
# another processor: the gpsim module is loaded by this machine's gpsim.
if(CMAKE_CROSSCOMPILING)
  return()
endif()
set(pic_peer_bridge "")
if(TARGET zelvor_gpsim_bridge)
  set(pic_peer_bridge $<TARGET_FILE:zelvor_gpsim_bridge>)
endif()
add_test(NAME e2e.linux.pic_peer
         COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/pic_peer.sh ${ZELVOR_EXAMPLES_DIR}
                 ${ZELVOR_TOOL_UNDER_TEST} ${pic_peer_bridge})
set_tests_properties(e2e.linux.pic_peer PROPERTIES TIMEOUT 1200 SKIP_RETURN_CODE 77)
