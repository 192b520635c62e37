// The "HiT A KEY" prompt that slides to and fro inside the bracket on row 25.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::string_view PromptText = "HiT A KEY";
inline constexpr std::string_view FrameText = "[                         ]";
inline constexpr std::string_view PromptEraser = "         ";
inline constexpr std::uint8_t kPromptRow = 25;
inline constexpr std::uint8_t kPromptFirstColumn = 28;
inline constexpr std::uint8_t kPromptLastColumn = 44;
inline constexpr std::uint8_t kPromptColour = 3;

// 1-based column of the prompt's first letter; always within 28-44.
extern std::uint16_t PromptColumn;
extern bool PromptMovingRight;

void LoadPromptData();
// Erases the prompt at its place and draws it one column further on.
void StepPrompt();
