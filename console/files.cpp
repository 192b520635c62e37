/*
 * Carries out file operations as DOS calls that share one pending result. Attempt skips the call
 * while an earlier error waits and records a new one, so a chain of operations stops at its first
 * failure until TakeIOResult clears it. Usable adds the test for an open file. A file goes through
 * Assign, then Rewrite or Reset, then transfers, then Close; text output gathers in the file's
 * buffer until it is full or the file is closed.
 */
#include "console/files.h"

#include "console/console.h"
#include "pc/machine.h"

std::uint8_t FileMode = 2;

namespace {

pc::Dos& Dos() {
  return pc::ThePC().DosFiles();
}

// Runs a DOS call unless an earlier result is still pending; a failure
// becomes the pending result.
template <typename Call>
pc::DosResult Attempt(Call&& call) {
  // The waiting error is returned as this call's own, so that Rewrite and Reset leave the file
  // marked as not open.
  if (PendingIOResult != 0) return {0, PendingIOResult};
  const pc::DosResult result = call();
  if (!result.ok()) PendingIOResult = result.error;
  return result;
}

bool Usable(bool open) {
  // An earlier error is kept; it is not replaced by kFileNotOpen.
  if (PendingIOResult != 0) return false;
  if (!open) PendingIOResult = kFileNotOpen;
  return open;
}

void FlushBuffer(TextFile& file) {
  if (file.buffered == 0) return;
  const auto count = static_cast<std::uint16_t>(file.buffered);
  const pc::DosResult result =
      Attempt([&] { return Dos().Write(file.handle, file.buffer.data(), count); });
  // Emptied even after a failed write, so the index in WriteChar stays within the buffer.
  file.buffered = 0;
  // DOS reports a full disk as a success with a short count, so the count has to be compared.
  if (result.ok() && result.value < count) PendingIOResult = kDiskWriteError;
}

}  // namespace

void LoadFileData() {
  FileMode = 2;
}

void Assign(TextFile& file, std::string_view name) {
  // Replaces the whole record: handle, open flag and buffered bytes start afresh.
  file = TextFile{std::string(name)};
}
void Assign(ByteFile& file, std::string_view name) {
  file = ByteFile{std::string(name)};
}

void Rewrite(TextFile& file) {
  const pc::DosResult result = Attempt([&] { return Dos().Create(file.name); });
  file.open = result.ok();
  file.output = true;
  file.handle = static_cast<std::uint16_t>(result.value);
  file.buffered = 0;
}

void Reset(TextFile& file) {
  const pc::DosResult result = Attempt([&] { return Dos().Open(file.name, 0); });
  file.open = result.ok();
  file.output = false;
  file.handle = static_cast<std::uint16_t>(result.value);
}

void Reset(ByteFile& file) {
  const pc::DosResult result = Attempt([&] { return Dos().Open(file.name, FileMode); });
  file.open = result.ok();
  file.handle = static_cast<std::uint16_t>(result.value);
}

void WriteChar(TextFile& file, std::uint8_t character) {
  if (!Usable(file.open)) return;
  file.buffer[file.buffered++] = character;
  if (file.buffered == file.buffer.size()) FlushBuffer(file);
}

void Close(TextFile& file) {
  if (!Usable(file.open)) return;
  if (file.output) FlushBuffer(file);
  Attempt([&] { return Dos().Close(file.handle); });
  file.open = false;
}

void Close(ByteFile& file) {
  if (!Usable(file.open)) return;
  Attempt([&] { return Dos().Close(file.handle); });
  file.open = false;
}

namespace {

struct Extent {
  std::uint32_t position = 0;
  std::uint32_t size = 0;
};

// Asks DOS for the current position and the end, then puts the position back.
Extent Measure(ByteFile& file) {
  // The last argument is the origin: 0 the start, 1 the current position, 2 the end. Seeking by 0
  // thus just reports a position.
  const pc::DosResult here = Attempt([&] { return Dos().Seek(file.handle, 0, 1); });
  const pc::DosResult end = Attempt([&] { return Dos().Seek(file.handle, 0, 2); });
  Attempt([&] { return Dos().Seek(file.handle, static_cast<std::int32_t>(here.value), 0); });
  return {here.value, end.value};
}

}  // namespace

std::uint32_t FileSize(ByteFile& file) {
  if (!Usable(file.open)) return 0;
  return Measure(file).size;
}

void Seek(ByteFile& file, std::int32_t position) {
  if (!Usable(file.open)) return;
  Attempt([&] { return Dos().Seek(file.handle, position, 0); });
}

std::uint8_t ReadByte(ByteFile& file) {
  std::uint8_t byte = 0;
  if (!Usable(file.open)) return byte;
  const pc::DosResult result = Attempt([&] { return Dos().Read(file.handle, &byte, 1); });
  // At the end of the file DOS succeeds with 0 bytes, which becomes an error here.
  if (result.ok() && result.value < 1) PendingIOResult = kDiskReadError;
  return byte;
}

void ReadBlock(ByteFile& file, std::uint8_t* buffer, std::uint32_t count) {
  if (!Usable(file.open)) return;
  while (count > 0 && PendingIOResult == 0) {
    // A DOS count has 16 bits: 70,000 bytes are read as 65,535 and then 4,465.
    const auto chunk = static_cast<std::uint16_t>(count < 0xFFFF ? count : 0xFFFF);
    const pc::DosResult result = Attempt([&] { return Dos().Read(file.handle, buffer, chunk); });
    if (result.ok() && result.value < chunk) PendingIOResult = kDiskReadError;
    buffer += chunk;
    count -= chunk;
  }
}

bool Eof(ByteFile& file) {
  if (!Usable(file.open)) return true;
  const Extent extent = Measure(file);
  // An error also counts as the end, so a loop that reads until Eof stops.
  return PendingIOResult != 0 || extent.position >= extent.size;
}

void Erase(TextFile& file) {
  Attempt([&] { return Dos().Delete(file.name); });
}
