# The host programs. `hitakey` is the linked program with the song module
# appended byte for byte (see cmake/song.cmake); strip tools would cut the
# song off, so the delivered file is installed as it is built.
if(EXISTS ${CMAKE_SOURCE_DIR}/host/main/hitakey.cpp)
  add_executable(hitakey_image host/main/hitakey.cpp)
  target_link_libraries(hitakey_image PRIVATE hitakey_core)
  set_target_properties(hitakey_image PROPERTIES OUTPUT_NAME hitakey-image)
  if(DEFINED HITAKEY_SONG_FILE)
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/hitakey
      COMMAND ${CMAKE_COMMAND} -DIMAGE=$<TARGET_FILE:hitakey_image> -DSONG=${HITAKEY_SONG_FILE}
              -DOUT=${CMAKE_BINARY_DIR}/hitakey -P ${CMAKE_SOURCE_DIR}/cmake/append_song.cmake
      DEPENDS hitakey_image ${HITAKEY_SONG_FILE} ${CMAKE_SOURCE_DIR}/cmake/append_song.cmake
      COMMENT "Appending the song module to hitakey")
    add_custom_target(hitakey ALL DEPENDS ${CMAKE_BINARY_DIR}/hitakey)
  else()
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/hitakey
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:hitakey_image> ${CMAKE_BINARY_DIR}/hitakey
      DEPENDS hitakey_image)
    add_custom_target(hitakey ALL DEPENDS ${CMAKE_BINARY_DIR}/hitakey)
  endif()
  install(PROGRAMS ${CMAKE_BINARY_DIR}/hitakey DESTINATION bin)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/host/main/hitakey_play.cpp)
  add_executable(hitakey_play host/main/hitakey_play.cpp)
  target_link_libraries(hitakey_play PRIVATE hitakey_core)
  set_target_properties(hitakey_play PROPERTIES OUTPUT_NAME hitakey-play)
  install(TARGETS hitakey_play DESTINATION bin)
endif()
