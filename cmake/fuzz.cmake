# Fuzzing entry points for the parsers of outside files: HSC modules,
# DOSBox Raw OPL captures, VGM and IMF files, RAW captures, RAD modules
# (tests/fuzz/*_fuzzer.cpp).
#
# HITAKEY_FUZZ ON (clang): libFuzzer programs fuzz_NAME for each target, with the
# address and undefined-behaviour sanitizers; tests/fuzz/run.sh runs them.
# HITAKEY_FUZZ OFF: each entry point is linked with a small driver that feeds
# it every seed file once, and that run is a ctest test.
#
# The seeds: the test files, the outside modules, for the player our own
# tune, so that it starts from whole modules, and for the capture reader a
# short capture of the whole OPL3 (bench/make_opl3_capture.cpp; run.sh makes
# its own); for the other capture formats their checkpoint files
# (tests/fuzz/make_format_seeds.cpp), for the RAD reader the module notes'
# checkpoint modules (tests/fuzz/make_rad_seeds.cpp).
set(HK_FUZZ_TARGETS hsc dro vgm imf raw rad)
set(HK_FUZZ_LIBS hk_hsc hk_dro hk_opl hk_vgm hk_imf hk_raw hk_rad)
add_executable(make_format_seeds tests/fuzz/make_format_seeds.cpp)
target_link_libraries(make_format_seeds PRIVATE hk_options)
add_executable(make_rad_seeds tests/fuzz/make_rad_seeds.cpp)
target_link_libraries(make_rad_seeds PRIVATE hk_options)
set(HK_FUZZ_SEEDS_dro ${CMAKE_SOURCE_DIR}/tests/data)
if(HITAKEY_CORPUS_DIR)
  list(APPEND HK_FUZZ_SEEDS_dro ${HITAKEY_CORPUS_DIR})
endif()
set(HK_FUZZ_SEEDS_hsc ${HK_FUZZ_SEEDS_dro} ${HITAKEY_SONG_FILE})

if(HITAKEY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "HITAKEY_FUZZ needs clang (cmake --preset fuzz)")
  endif()
  # -O1 as libFuzzer runs are usually built: three to four times the inputs a
  # second of the Debug build's -O0 on whole modules, the checks the same.
  set(HK_FUZZ_FLAGS -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
  # The code under test gets the sanitizers and libFuzzer's coverage too.
  foreach(lib IN LISTS HK_FUZZ_LIBS)
    target_compile_options(${lib} PRIVATE -O1 -fsanitize=fuzzer-no-link,address,undefined
                                          -fno-sanitize-recover=all -fno-omit-frame-pointer)
  endforeach()
  # The OPL3's sample loop is one long run of inlined per-slot steps: with all
  # three instrumentations clang 14's -O1 takes over ten minutes on it, -O0
  # under a minute (the checks are the same).
  set_source_files_properties(${CMAKE_SOURCE_DIR}/opl/opl3_loop.cpp PROPERTIES COMPILE_OPTIONS -O0)
  foreach(name IN LISTS HK_FUZZ_TARGETS)
    add_executable(fuzz_${name} ${CMAKE_SOURCE_DIR}/tests/fuzz/${name}_fuzzer.cpp)
    target_compile_options(fuzz_${name} PRIVATE ${HK_FUZZ_FLAGS})
    target_link_options(fuzz_${name} PRIVATE ${HK_FUZZ_FLAGS})
    target_link_libraries(fuzz_${name} PRIVATE ${HK_FUZZ_LIBS})
  endforeach()
else()
  set(seeds ${CMAKE_BINARY_DIR}/fuzz_seeds_dro)
  add_custom_command(OUTPUT ${seeds}/opl3_4s.dro
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${seeds}
                     COMMAND make_opl3_capture ${seeds}/opl3_4s.dro 4
                     DEPENDS make_opl3_capture
                     COMMENT "Making the OPL3 seed capture")
  set(format_seeds ${CMAKE_BINARY_DIR}/fuzz_seeds_formats)
  add_custom_command(OUTPUT ${format_seeds}/vgm/V1.vgm
                     COMMAND make_format_seeds ${format_seeds}
                     DEPENDS make_format_seeds
                     COMMENT "Making the capture formats' seed files")
  add_custom_command(OUTPUT ${format_seeds}/rad/opl2_note_portamento.rad
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${format_seeds}/rad
                     COMMAND make_rad_seeds ${format_seeds}/rad
                     DEPENDS make_rad_seeds
                     COMMENT "Writing the RAD seed modules")
  add_custom_target(hk_fuzz_seeds DEPENDS ${seeds}/opl3_4s.dro ${format_seeds}/vgm/V1.vgm
                                          ${format_seeds}/rad/opl2_note_portamento.rad)
  list(APPEND HK_FUZZ_SEEDS_dro ${seeds})
  foreach(format vgm imf raw rad)
    set(HK_FUZZ_SEEDS_${format} ${format_seeds}/${format})
  endforeach()
  foreach(name IN LISTS HK_FUZZ_TARGETS)
    add_executable(fuzz_${name}_replay ${CMAKE_SOURCE_DIR}/tests/fuzz/${name}_fuzzer.cpp
                                       ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    target_link_libraries(fuzz_${name}_replay PRIVATE ${HK_FUZZ_LIBS})
    add_dependencies(fuzz_${name}_replay hk_song hk_fuzz_seeds)
    add_test(NAME fuzz_${name}_replay COMMAND fuzz_${name}_replay ${HK_FUZZ_SEEDS_${name}})
  endforeach()
endif()
