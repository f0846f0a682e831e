# Run by make-msi.cmake on the files the MSI is made of: with
# SOURCE_DATE_EPOCH set, no file or folder is newer than that time, so that
# the dates in the MSI's cabinet are the commit's and not the build's (wixl
# takes them from the files, and knows no SOURCE_DATE_EPOCH).
#
#   cmake -DDIRECTORY=DIR -P ClampTimes.cmake
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$" OR NOT IS_DIRECTORY "${DIRECTORY}")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH '$ENV{SOURCE_DATE_EPOCH}' or folder '${DIRECTORY}' is unusable")
endif()
execute_process(COMMAND find "${DIRECTORY}" -newermt "@$ENV{SOURCE_DATE_EPOCH}"
                        -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                COMMAND_ERROR_IS_FATAL ANY)
