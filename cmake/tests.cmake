# Tests: tests/<folder>_*.cpp form the test program test_<folder>, linked
# against that folder's library. Test support lives in tests/support/.
find_package(GTest REQUIRED)
include(GoogleTest)

set(hk_test_libs
  # folder, then its libraries (comma-separated)
  opl hk_opl  pc hk_pc  hsc hk_hsc,hk_songc  dro hk_dro  rad hk_rad  songc hk_songc,hk_hsc
  intro hk_program  palette hk_program  console hk_program  music hk_program,hk_songc
  vga hk_vga,hk_font_file  sound hk_sound,hk_sdl,hk_modules,hk_capture,hk_program
  capture hk_capture,hk_png,hk_modules,hk_font_file,hk_ffmpeg  terminal hk_terminal,hk_program
  window hk_window,hk_sdl,hk_ffmpeg,hk_program,hk_main  main hk_main,hk_ffmpeg
  web hk_web_keys  play hk_play,hk_songc,hk_dro,hk_sound  icon hk_icon,hk_font_file  vgm hk_vgm
  imf hk_imf  raw hk_raw)
list(LENGTH hk_test_libs n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET hk_test_libs ${i} folder)
  list(GET hk_test_libs ${j} libs)
  string(REPLACE "," ";" libs "${libs}")
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}_*.cpp)
  add_executable(test_${folder} ${srcs})
  target_link_libraries(test_${folder} PRIVATE ${libs} GTest::gtest_main GTest::gmock)
  target_compile_definitions(test_${folder} PRIVATE
    HITAKEY_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    HITAKEY_CORPUS="${HITAKEY_CORPUS_DIR}"
    HITAKEY_BINARY_DIR="${CMAKE_BINARY_DIR}"
    HITAKEY_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    HITAKEY_CMAKE="${CMAKE_COMMAND}")
  # Tests of the programs and of the tune read what the build makes.
  # They load the run-time modules, as the programs do.
  add_dependencies(test_${folder} hk_song hitakey hitakey_play hk_icons ${HITAKEY_MODULES})
  # The X and D-Bus client libraries SDL loads and unloads keep blocks the
  # leak check cannot even name; it is off for the window's tests alone
  # (address errors are still caught there). One entry only: the property
  # list of gtest_discover_tests cannot carry a second.
  if(folder STREQUAL "window" AND HITAKEY_SANITIZE MATCHES "address")
    gtest_discover_tests(test_${folder} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  else()
    gtest_discover_tests(test_${folder} DISCOVERY_TIMEOUT 60)
  endif()
endforeach()
