# Writes CHANGELOG.md in the format of a Debian changelog, which is what a
# native package ships as its changelog and what dpkg and lintian parse:
#
#   cmake -DCHANGELOG=CHANGELOG.md -DPACKAGE=NAME -DMAINTAINER="NAME <ADDRESS>"
#         -DOUTPUT=FILE -P DebianChangelog.cmake
#
# CHANGELOG.md has a "## VERSION (YYYY-MM-DD)" heading for each release; under
# it, a paragraph or an item ("- ") with its lines indented by two spaces
# becomes one item of the entry.
foreach(name CHANGELOG PACKAGE MAINTAINER OUTPUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "DebianChangelog.cmake needs -D${name}=...")
  endif()
endforeach()

file(STRINGS "${CHANGELOG}" lines)
set(text "")
set(entry_open FALSE)
set(item_open FALSE)

macro(close_entry)
  if(entry_open)
    # Debian dates are RFC 2822; the day is enough, the time is midnight UTC.
    execute_process(COMMAND date -u -R -d "${date}" OUTPUT_VARIABLE stamp
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND text "\n -- ${MAINTAINER}  ${stamp}\n")
    set(entry_open FALSE)
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][^ ]*) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
    close_entry()
    if(NOT text STREQUAL "")
      string(APPEND text "\n")
    endif()
    string(APPEND text "${PACKAGE} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
    set(date "${CMAKE_MATCH_2}")
    set(entry_open TRUE)
    set(item_open FALSE)
  elseif(NOT entry_open OR line STREQUAL "")
    set(item_open FALSE)
  elseif(line MATCHES "^- (.*)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    set(item_open TRUE)
  elseif(item_open AND line MATCHES "^  +(.*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  elseif(item_open)
    string(APPEND text "    ${line}\n")
  else()
    string(APPEND text "  * ${line}\n")
    set(item_open TRUE)
  endif()
endforeach()
close_entry()

if(text STREQUAL "")
  message(FATAL_ERROR "${CHANGELOG} has no \"## VERSION (YYYY-MM-DD)\" heading")
endif()
file(WRITE "${OUTPUT}" "${text}")
