# The host programs. `hitakey` is the linked program with the song module
# appended byte for byte after every link (cmake/append_song.cmake); a strip
# would cut the song off, so the file is installed as it is built.
add_executable(hitakey host/main/hitakey.cpp)
target_link_libraries(hitakey PRIVATE hk_main)
set_target_properties(hitakey PROPERTIES LINK_DEPENDS ${HITAKEY_SONG_FILE})
add_dependencies(hitakey hk_song ${HITAKEY_MODULES})
add_custom_command(
  TARGET hitakey POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:hitakey> -DSONG=${HITAKEY_SONG_FILE}
          -P ${CMAKE_SOURCE_DIR}/cmake/append_song.cmake
  COMMENT "Appending the song module to hitakey"
  VERBATIM)
install(PROGRAMS $<TARGET_FILE:hitakey> DESTINATION ${CMAKE_INSTALL_BINDIR})

add_executable(hitakey_play host/main/hitakey_play.cpp)
target_link_libraries(hitakey_play PRIVATE hk_main)
add_dependencies(hitakey_play ${HITAKEY_MODULES})
set_target_properties(hitakey_play PROPERTIES OUTPUT_NAME hitakey-play)
install(TARGETS hitakey_play DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages, the desktop entry that opens the window (its icon:
# cmake/icon.cmake) and the AppStream metadata that software centres list.
install(FILES doc/hitakey.1 doc/hitakey-play.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES doc/hitakey.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES doc/example.c_seed_2ea201cb.hitakey.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
