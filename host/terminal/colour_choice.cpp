/*
 * Turns the terminal's description, the environment and the --color choice into either a colour
 * mode or one line of refusal. ChooseColourMode first settles whether the terminal can be drawn
 * on, and Refusal goes through the same conditions in the same order to name the one that failed.
 * A terminal that passes goes on to ModeFor, which hands a fixed choice straight to Chosen and
 * weighs the environment and the description for auto.
 */
#include "host/terminal/colour_choice.h"

namespace host {
namespace {

bool SetAndNotEmpty(const std::optional<std::string>& value) {
  return value && !value->empty();
}

std::string Refusal(const TerminalEnvironment& environment, const TerminalFacts& facts) {
  std::string why;
  if (!SetAndNotEmpty(environment.term)) {
    why = "TERM is not set, so the terminal's abilities are unknown";
  } else if (!facts.described) {
    why = "the terminal type '" + *environment.term + "' is not in the terminfo database";
  } else {
    // The caller has found one of three conditions false and two are ruled out above, so the
    // missing one is cursor addressing.
    why = "the terminal '" + *environment.term + "' cannot move its cursor";
  }
  return "hitakey: " + why + "; use --window or --headless";
}

ColourMode Chosen(ColourChoice choice, bool virtual_console) {
  switch (choice) {
    case ColourChoice::kTrueColour:
      return ColourMode::kTrueColour;
    case ColourChoice::k256:
      return ColourMode::kPalette256;
    case ColourChoice::k16:
      return virtual_console ? ColourMode::kConsolePalette : ColourMode::kPalette16;
    case ColourChoice::kNone:
    case ColourChoice::kAuto:
      break;
  }
  return ColourMode::kNone;
}

// The mode for a terminal that can be drawn on.
ColourMode ModeFor(const TerminalFacts& facts, const TerminalEnvironment& environment,
                   ColourChoice choice) {
  if (choice != ColourChoice::kAuto) return Chosen(choice, facts.virtual_console);
  if (SetAndNotEmpty(environment.no_color)) return ColourMode::kNone;
  // Tested before COLORTERM, so a terminal with no `colors` (-1) gets none even when COLORTERM
  // says truecolor.
  if (facts.colours < 8) return ColourMode::kNone;
  const bool announced = environment.colorterm == "truecolor" || environment.colorterm == "24bit";
  if (announced || facts.direct_colour) return ColourMode::kTrueColour;
  if (facts.colours >= 256) return ColourMode::kPalette256;
  // From 8 to 255 colours end here: 88 colours are used as sixteen.
  return Chosen(ColourChoice::k16, facts.virtual_console);
}

}  // namespace

std::optional<ColourChoice> ParseColourChoice(std::string_view text) {
  if (text == "auto") return ColourChoice::kAuto;
  if (text == "24bit") return ColourChoice::kTrueColour;
  if (text == "256") return ColourChoice::k256;
  if (text == "16") return ColourChoice::k16;
  if (text == "none") return ColourChoice::kNone;
  return std::nullopt;
}

std::string ChooseColourMode(const TerminalFacts& facts, const TerminalEnvironment& environment,
                             ColourChoice choice, ColourMode& mode) {
  if (!SetAndNotEmpty(environment.term) || !facts.described || !facts.addresses_cursor) {
    // `mode` is left as the caller had it.
    return Refusal(environment, facts);
  }
  mode = ModeFor(facts, environment, choice);
  return {};
}

}  // namespace host
