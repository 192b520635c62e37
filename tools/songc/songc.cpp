// songc: compiles the tune's score into the HSC-Tracker module that is
// appended to the program.
//
//   songc SCORE MODULE
//
// Faults in the score are reported as SCORE:LINE: message. The module must be
// exactly SongSize bytes long, the length the program copies out of its own
// file; a module of any other length is refused and no file is written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "music/song_size.h"
#include "tools/songc/module.h"
#include "tools/songc/score.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: songc SCORE MODULE\n";
    return 2;
  }
  const std::string score_path = argv[1];
  const std::filesystem::path module_path = argv[2];
  std::error_code ignored;
  std::filesystem::remove(module_path, ignored);  // a refused score leaves no module behind

  std::ifstream in(score_path, std::ios::binary);
  if (!in) {
    std::cerr << score_path << ": cannot be read\n";
    return 1;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  std::vector<std::uint8_t> image;
  try {
    image = songc::WriteModule(songc::ParseScore(text));
  } catch (const songc::ScoreError& e) {
    std::cerr << score_path << ":" << e.line() << ": " << e.what() << "\n";
    return 1;
  }
  if (image.size() != SongSize) {
    std::cerr << score_path << ": the module is " << image.size()
              << " bytes, but SongSize in music/song_size.h is " << SongSize
              << ": the program copies exactly SongSize bytes out of its own file, so the two "
                 "must change together\n";
    return 1;
  }

  std::filesystem::path temp = module_path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    if (!out.flush()) {
      std::cerr << temp.string() << ": cannot be written\n";
      return 1;
    }
  }
  std::error_code error;
  std::filesystem::rename(temp, module_path, error);
  if (error) {
    std::cerr << module_path.string() << ": cannot be written: " << error.message() << "\n";
    return 1;
  }
  return 0;
}
