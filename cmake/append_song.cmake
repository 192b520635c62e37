# cmake -DIMAGE=linked-program -DSONG=module -DOUT=delivered -P append_song.cmake
# The delivered program is the linked image with the module appended byte for byte.
file(COPY_FILE ${IMAGE} ${OUT}.tmp)
execute_process(COMMAND sh -c "cat \"$1\" >> \"$2\"" sh ${SONG} ${OUT}.tmp RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not append ${SONG}")
endif()
file(CHMOD ${OUT}.tmp PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
file(RENAME ${OUT}.tmp ${OUT})
