// The language runtime's files, as the program uses them: a text file with
// its 128-byte output buffer and a file of 1-byte records. Every operation
// leaves its result in PendingIOResult (0 for success); once that is set,
// further operations do nothing until it is taken. The caller checks it
// with CheckIO after every step.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The runtime's own error numbers besides the DOS codes.
inline constexpr std::uint16_t kDiskReadError = 100;   // a read came up short
inline constexpr std::uint16_t kDiskWriteError = 101;  // a write stored fewer bytes
inline constexpr std::uint16_t kFileNotOpen = 103;

// The mode record files are opened in: 0 read, 1 write, 2 read and write.
extern std::uint8_t FileMode;

struct TextFile {
  std::string name;
  std::uint16_t handle = 0;
  bool open = false;
  bool output = false;
  std::array<std::uint8_t, 128> buffer{};
  std::size_t buffered = 0;
};

struct ByteFile {
  std::string name;
  std::uint16_t handle = 0;
  bool open = false;
};

void Assign(TextFile& file, std::string_view name);
void Assign(ByteFile& file, std::string_view name);
// Creates the file (normal attributes), cutting an existing one to 0 bytes.
void Rewrite(TextFile& file);
// Opens the text file for reading (read only).
void Reset(TextFile& file);
// Opens the record file in FileMode.
void Reset(ByteFile& file);
// Appends one character to the output buffer, writing the buffer out when it
// holds 128 bytes.
void WriteChar(TextFile& file, std::uint8_t character);
// Writes what is buffered, then closes.
void Close(TextFile& file);
void Close(ByteFile& file);
// The file's size in records (bytes).
std::uint32_t FileSize(ByteFile& file);
// Moves to record `position`.
void Seek(ByteFile& file, std::int32_t position);
std::uint8_t ReadByte(ByteFile& file);
// Reads `count` records into `buffer`.
void ReadBlock(ByteFile& file, std::uint8_t* buffer, std::uint32_t count);
// True when the position is at or beyond the end; the position is kept.
bool Eof(ByteFile& file);
// Deletes the (closed) file by its name.
void Erase(TextFile& file);

void LoadFileData();
