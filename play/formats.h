// The formats a file may be, as a table: one row a format, each with its
// check (a signature, or where a format has none the plausibility of what
// it holds) and its loader. A file is the first row whose check takes it,
// the rows with a signature before those without; a file no row takes gets
// a verdict naming what it is not and why.
//
// A new format is one row in Formats() (play/formats.cpp) and a file of its
// own (play/format_NAME.cpp) with its check, loader, Piece and WriteSource.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "play/input.h"
#include "play/piece.h"

namespace play {

// What a check sees of a file: its name (for a format known by its
// extension) and its first bytes.
struct Probe {
  std::string_view name;
  std::span<const std::uint8_t> head;  // Input::kHeadBytes, or all of a shorter file
  bool whole = false;                  // head is the whole file
  std::uint32_t imf_rate_hz = 0;       // LoadOptions::imf_rate_hz: any file may be IMF
};

struct Format {
  // As the verdict names it: "a DOSBox Raw OPL capture", "an HSC module".
  const char* name;
  // True when the check is a signature; rows without one come last.
  bool signature;
  // "" when the probe is a file of this format, else why not, in a few
  // words: "no DBRAWOPL signature".
  std::string (*identify)(const Probe& probe);
  // Reads and checks the file the row's check took (reading it through
  // `input`, which it may keep). Returns "" or the one-line reason, without
  // the file's name (Load puts it in front).
  std::string (*load)(std::unique_ptr<Input> input, const LoadOptions& options,
                      std::unique_ptr<Piece>& piece);
};

// The table, in the order the rows are tried.
std::span<const Format> Formats();

// The row that takes `probe`; null, and the verdict, when none does: "not
// an HSC module: REASON; not a DOSBox Raw OPL capture: no DBRAWOPL
// signature" (the rows without a signature first, as their reason says
// more).
[[nodiscard]] std::string Identify(const Probe& probe, const Format*& format);

// Identifies and loads `input`. Returns "" or a one-line reason starting
// with the file's name.
[[nodiscard]] std::string Load(std::unique_ptr<Input> input, const LoadOptions& options,
                               std::unique_ptr<Piece>& piece);
// The same for the file at `path` ("-": standard input).
[[nodiscard]] std::string LoadFile(const std::string& path, const LoadOptions& options,
                                   std::unique_ptr<Piece>& piece);
// The same for bytes in memory, `name` naming them.
[[nodiscard]] std::string LoadBytes(std::string name, std::vector<std::uint8_t> bytes,
                                    const LoadOptions& options, std::unique_ptr<Piece>& piece);

}  // namespace play
