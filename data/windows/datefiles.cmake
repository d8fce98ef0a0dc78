# Run by CPack between staging the files and packing them: every staged file and folder gets the
# time SOURCE_DATE_EPOCH names, when it is set, so that the archive does not carry the build's.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
  execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${CPACK_TEMPORARY_DIRECTORY}
                          ${staged} COMMAND_ERROR_IS_FATAL ANY)
endif()
