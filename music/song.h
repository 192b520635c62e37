// The song appended to the program's own file, and its temporary file.
#pragma once

#include <string>

#include "music/song_size.h"

// The temporary song file: a plain DOS name in the current directory.
extern std::string SongFileName;

void LoadSongData();
// Copies the last SongSize bytes of the program's own file into the song file.
void ExtractSong();
// Deletes the song file if it can be opened; quietly does nothing otherwise.
void DeleteSongFile();
