# Run by CPack after it made the Windows .zip (CPACK_POST_BUILD_SCRIPTS):
# with SOURCE_DATE_EPOCH set (release.sh sets the commit's time), the
# archive is rewritten without the builder's user and group ids and with
# its members in order (packaging/repack_zip.py).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(file MATCHES "\\.zip$")
    execute_process(COMMAND "${CPACK_ZELVOR_PYTHON3}" "${CPACK_ZELVOR_PACKAGING_DIR}/repack_zip.py" "${file}"
                            "$ENV{SOURCE_DATE_EPOCH}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
