# Run by CPack after it laid out a package's files and before it packs them
# (CPACK_PRE_BUILD_SCRIPTS), and by make-msi.cmake on the MSI's files: with
# SOURCE_DATE_EPOCH set, no file or folder is newer than that time, so that
# the archives' member times are the commit's and not the build's.
#
#   cmake -DDIRECTORY=DIR -P ClampTimes.cmake    (CPack gives its own folder)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
if(NOT DIRECTORY)
  set(DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
endif()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$" OR NOT IS_DIRECTORY "${DIRECTORY}")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH '$ENV{SOURCE_DATE_EPOCH}' or folder '${DIRECTORY}' is unusable")
endif()
execute_process(COMMAND find "${DIRECTORY}" -newermt "@$ENV{SOURCE_DATE_EPOCH}"
                        -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                COMMAND_ERROR_IS_FATAL ANY)
