# cmake -DPROGRAM=linked-program -DSONG=module -P append_song.cmake
# Appends the module to the freshly linked program, byte for byte. The link
# step writes the program anew each time, so the song is appended once.
file(COPY_FILE ${PROGRAM} ${PROGRAM}.tmp)
execute_process(COMMAND sh -c "cat \"$1\" >> \"$2\"" sh ${SONG} ${PROGRAM}.tmp RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${PROGRAM}.tmp)
  message(FATAL_ERROR "could not append ${SONG}")
endif()
file(CHMOD ${PROGRAM}.tmp PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(RENAME ${PROGRAM}.tmp ${PROGRAM})
