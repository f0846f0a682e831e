# srec_cat is looked for when the tests run, so that building the tool needs
# nothing beyond the compiler.
find_program(BASH bash REQUIRED)

add_test(NAME e2e.linux.write_examples
         COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/linux_write_examples.sh
                 $<TARGET_FILE:zelvor> ${ZELVOR_EXAMPLES_DIR})
add_test(NAME e2e.linux.failures
         COMMAND ${BASH} ${CMAKE_CURRENT_SOURCE_DIR}/linux_failures.sh
                 $<TARGET_FILE:zelvor> ${ZELVOR_EXAMPLES_DIR})
set_tests_properties(e2e.linux.write_examples e2e.linux.failures PROPERTIES TIMEOUT 120)
