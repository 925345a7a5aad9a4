# CPack runs this on the staging tree before it builds the package: the binaries are stripped
# already (CPACK_STRIP_FILES); this also drops the compilers' .comment sections, as dh_strip does.
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(f IN LISTS files)
  if(IS_SYMLINK "${f}")
    continue()
  endif()
  file(READ "${f}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_QUOVAN_OBJCOPY}" --remove-section=.comment "${f}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
