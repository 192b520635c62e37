#include "music/song.h"

#include "console/console.h"
#include "console/files.h"
#include "pc/machine.h"

std::string SongFileName = "TALVOR.CHT";

void LoadSongData() {
  SongFileName = "TALVOR.CHT";
}

void ExtractSong() {
  TextFile song;
  Assign(song, SongFileName);
  Rewrite(song);
  CheckIO();
  // The program's own file is opened read only: a running program's file
  // cannot be opened for writing on this system, and nothing is written to it.
  ByteFile program;
  Assign(program, pc::ThePC().DosFiles().ProgramPath());
  FileMode = 0;
  Reset(program);
  CheckIO();
  const std::uint32_t size = FileSize(program);
  CheckIO();
  Seek(program, static_cast<std::int32_t>(size - SongSize));
  CheckIO();
  bool at_end = false;
  do {
    const std::uint8_t byte = ReadByte(program);
    CheckIO();
    WriteChar(song, byte);
    CheckIO();
    at_end = Eof(program);
    CheckIO();
  } while (!at_end);
  Close(song);
  CheckIO();
  Close(program);
  CheckIO();
}

void DeleteSongFile() {
  TextFile song;
  Assign(song, SongFileName);
  Reset(song);  // the check is off for this one step
  if (TakeIOResult() != 0) return;
  Close(song);
  CheckIO();
  Erase(song);
  CheckIO();
}
