/*
 * Finds which format an input holds and has that format's loader make a Piece of it. LoadFile and
 * LoadBytes each make an Input and pass it to Load, which lets Identify try the rows of kFormats
 * in turn and then gives the Input away to the row that matched. Reasons travel back as strings,
 * empty for success.
 */
#include "play/formats.h"

#include <array>

#include "play/format_dro.h"
#include "play/format_hsc.h"
#include "play/format_imf.h"
#include "play/format_rad.h"
#include "play/format_raw.h"
#include "play/format_vgm.h"

namespace play {
namespace {

// The count must equal the rows written: a larger one would add rows of null pointers, which
// Identify would call.
constexpr std::array<Format, 6> kFormats = {{
    {"a DOSBox Raw OPL capture", true, &IdentifyDro, &LoadDro},
    {"a VGM file", true, &IdentifyVgm, &LoadVgm},
    {"a RAW capture", true, &IdentifyRaw, &LoadRaw},
    {"a RAD module", true, &IdentifyRad, &LoadRad},
    // IMF, known by its name (or the option) as surely as by a signature,
    // before the HSC module's check of what a file holds.
    {"an IMF file", true, &IdentifyImf, &LoadImf},
    {"an HSC module", false, &IdentifyHsc, &LoadHsc},
}};

}  // namespace

std::span<const Format> Formats() {
  return kFormats;
}

std::string Identify(const Probe& probe, const Format*& format) {
  format = nullptr;
  std::string without_signature;
  std::string with_signature;
  for (const Format& row : Formats()) {
    const std::string reason = row.identify(probe);
    if (reason.empty()) {
      // Points into the static table, so it stays valid after the return.
      format = &row;
      return {};
    }
    // Reasons gather in two lists so that those of rows without a signature can come first in the
    // verdict.
    std::string& verdict = row.signature ? with_signature : without_signature;
    if (!verdict.empty()) verdict += "; ";
    verdict += std::string("not ") + row.name + ": " + reason;
  }
  if (without_signature.empty()) return with_signature;
  if (with_signature.empty()) return without_signature;
  return without_signature + "; " + with_signature;
}

std::string Load(std::unique_ptr<Input> input, const LoadOptions& options,
                 std::unique_ptr<Piece>& piece) {
  // Copied, because the loader takes input away before its reason is joined to the name.
  const std::string name = input->name();
  const Format* format = nullptr;
  if (std::string verdict = Identify({.name = name,
                                      .head = input->head(),
                                      .whole = input->whole(),
                                      .imf_rate_hz = options.imf_rate_hz},
                                     format);
      !verdict.empty()) {
    return name + ": " + verdict;
  }
  if (std::string reason = format->load(std::move(input), options, piece); !reason.empty()) {
    return name + ": " + reason;
  }
  return {};
}

std::string LoadFile(const std::string& path, const LoadOptions& options,
                     std::unique_ptr<Piece>& piece) {
  std::unique_ptr<Input> input;
  // Open's reasons already start with the path, so none is added here.
  if (std::string reason = Input::Open(path, options.stop, input); !reason.empty()) return reason;
  return Load(std::move(input), options, piece);
}

std::string LoadBytes(std::string name, std::vector<std::uint8_t> bytes, const LoadOptions& options,
                      std::unique_ptr<Piece>& piece) {
  return Load(Input::FromBytes(std::move(name), std::move(bytes)), options, piece);
}

}  // namespace play
