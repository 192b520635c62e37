# The program's icon: hitakey-icon (tools/icon) draws the show's prompt with
# the VGA renderer and the VGA font (Debian's console-data, at build time)
# and writes it at each size of the hicolor theme, installed as
# share/icons/hicolor/NxN/apps/hitakey.png.
hk_library(hk_icon SOURCES ${CMAKE_SOURCE_DIR}/tools/icon/icon_art.cpp DEPS hk_vga hk_png)

add_executable(hitakey_icon ${CMAKE_SOURCE_DIR}/tools/icon/icon.cpp)
target_link_libraries(hitakey_icon PRIVATE hk_icon hk_capture hk_font_file)

set(HITAKEY_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(HITAKEY_ICON_SIZES 16 32 48 64 128 256)
set(icons "")
foreach(size IN LISTS HITAKEY_ICON_SIZES)
  set(icon ${HITAKEY_ICON_DIR}/${size}x${size}/hitakey.png)
  list(APPEND icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_command(
  OUTPUT ${icons}
  COMMAND hitakey_icon ${HITAKEY_ICON_DIR} ${HITAKEY_ICON_SIZES}
  DEPENDS hitakey_icon
  COMMENT "Drawing the icon"
  VERBATIM)
add_custom_target(hk_icons ALL DEPENDS ${icons})
