// The program's binding to the HSC player: loading the song, starting the
// player on the timer tick in polled mode, one due tick per ServiceMusic.
#pragma once

#include <string_view>

// Copies the song out, loads it, and starts the player (polled, chained).
void StartMusic();
// Loads the song file into a new song buffer; a missing file loads nothing.
void LoadSong(std::string_view name);
void SetPlayerOptions(bool PollPlayback, bool ChainTimerTick);
void PlaySong();
// Plays one tick if one is due and the player plays.
void ServiceMusic();
void StopMusic();
void FreeSong();

void LoadPlaybackData();

namespace hsc {
class Player;
}
// The player the binding drives, for looking at (status, tests).
const hsc::Player& SongPlayer();
