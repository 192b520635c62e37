# The tune: songc (tools/songc) compiles the score in music/tune/ into the
# HSC-Tracker module talvor.hsc, which cmake/executables.cmake appends to the
# linked program. songc is built with music/song_size.h and refuses to write a
# module whose length is not SongSize, so a tune and a SongSize that disagree
# fail the build every time the module is made.
add_library(hk_songc STATIC ${CMAKE_SOURCE_DIR}/tools/songc/score.cpp
                            ${CMAKE_SOURCE_DIR}/tools/songc/module.cpp)
target_link_libraries(hk_songc PUBLIC hk_options)

add_executable(songc ${CMAKE_SOURCE_DIR}/tools/songc/songc.cpp)
target_link_libraries(songc PRIVATE hk_songc)

set(HITAKEY_SCORE_FILE ${CMAKE_SOURCE_DIR}/music/tune/talvor.score)
set(HITAKEY_SONG_FILE ${CMAKE_BINARY_DIR}/talvor.hsc)
add_custom_command(
  OUTPUT ${HITAKEY_SONG_FILE}
  COMMAND songc ${HITAKEY_SCORE_FILE} ${HITAKEY_SONG_FILE}
  DEPENDS songc ${HITAKEY_SCORE_FILE}
  COMMENT "Compiling the tune into talvor.hsc"
  VERBATIM)
add_custom_target(hk_song ALL DEPENDS ${HITAKEY_SONG_FILE})
