// The length of the song module appended to the program.
#pragma once

#include <cstdint>

// The song's length in bytes, the only thing that finds it at the end of the
// program's file: 128 instrument records of 12 bytes, the 51-byte order list
// and 11 patterns of 64 rows x 9 channels x 2 bytes, 1,536 + 51 + 11 x 1,152 =
// 14,259 bytes (37B3h). The build refuses a module of any other length, so this
// changes together with the tune.
inline constexpr std::uint32_t SongSize = 14259;
