# Sourced: sets RAISED_PRIORITY to a command prefix that runs a program ahead
# of other work on the machine, or to nothing where the system does not let
# this script raise a priority (nice then says so on standard error).
# For what stands in for hardware or for the system in the tests (a board
# keeps its own time whatever the computer does) and whose lateness would be
# taken for a board that does not answer.
RAISED_PRIORITY=()
[ -n "$(nice -n -10 true 2>&1)" ] || RAISED_PRIORITY=(nice -n -10)
