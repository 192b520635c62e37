/*
 * Slides a short text to and fro along one row, one column a step, keeping its position and
 * direction in globals between calls.
 */
#include "intro/prompt.h"

#include "console/console.h"

std::uint16_t PromptColumn = kPromptFirstColumn;
bool PromptMovingRight = true;

void LoadPromptData() {
  PromptColumn = kPromptFirstColumn;
  PromptMovingRight = true;
}

void StepPrompt() {
  SetForeground(kPromptColour);
  // Turning before the move keeps the range: from 44 the next column is 43.
  if (PromptColumn == kPromptFirstColumn) PromptMovingRight = true;
  if (PromptColumn == kPromptLastColumn) PromptMovingRight = false;
  MoveCursor(static_cast<std::uint8_t>(PromptColumn), kPromptRow);
  WriteText(PromptEraser);
  if (PromptMovingRight) {
    ++PromptColumn;
  } else {
    --PromptColumn;
  }
  MoveCursor(static_cast<std::uint8_t>(PromptColumn), kPromptRow);
  WriteText(PromptText);
}
