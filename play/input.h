// A file to play, read from its first byte wherever it comes from: a path
// (a regular file, a pipe, a FIFO, a device), standard input as "-", or
// bytes already in memory (a file dropped on the web page).
//
// Its first bytes are read once and kept (head()), so that every format can
// tell from them whether the file is one of its own; nothing seeks back on an
// input that cannot seek. The whole file is then read through Reader(), as
// often as a format needs: a regular file again from its start, a pipe's
// bytes kept the first time through in an unnamed temporary file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dro/dro.h"

namespace play {

class Input {
 public:
  // The head: enough for every format's check (a whole HSC module and more).
  static constexpr std::size_t kHeadBytes = 64 * 1024;

  // Opens `path` ("-": standard input) and reads its head. A read that
  // waits (a pipe, a terminal) and is interrupted by a signal ends with
  // "stopped" when `stop` is set. Returns "" or a one-line reason starting
  // with the path.
  [[nodiscard]] static std::string Open(const std::string& path, const std::atomic<bool>* stop,
                                        std::unique_ptr<Input>& input);
  // Bytes in memory, `name` naming them in messages.
  static std::unique_ptr<Input> FromBytes(std::string name, std::vector<std::uint8_t> bytes);

  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The path, or "standard input" for "-".
  const std::string& name() const { return name_; }
  // The first bytes: kHeadBytes, or the whole file when it is shorter.
  std::span<const std::uint8_t> head() const { return head_; }
  // Whether head() is the whole file.
  bool whole() const { return whole_; }

  // Reads the file from its first byte. One reader at a time reads; each
  // starts from the first byte again. A reader fails (Failed(), error())
  // where a read fails or is stopped.
  class Reader final : public dro::ByteSource {
   public:
    std::size_t ReadSome(std::uint8_t* into, std::size_t count) override;
    bool Failed() const override { return !error_.empty(); }
    // "" or why the bytes ended early ("stopped" when asked to stop).
    const std::string& error() const { return error_; }

   private:
    friend class Input;
    explicit Reader(Input& input) : input_(input) {}
    Input& input_;
    std::uint64_t at_ = 0;
    std::string error_;
  };
  std::unique_ptr<Reader> Read();

 private:
  Input() = default;
  // Bytes from offset `at` past the head: "" and `got` (0 at the end), or
  // the reason.
  std::string ReadPastHead(std::uint64_t at, std::uint8_t* into, std::size_t count,
                           std::size_t& got);
  // One read(2) of the input, answering a stop; "" and `got`, or the reason.
  std::string ReadOnce(std::uint8_t* into, std::size_t count, std::size_t& got);
  bool Stopped() const { return stop_ != nullptr && stop_->load(); }

  std::string name_;
  std::vector<std::uint8_t> head_;
  bool whole_ = true;
  int fd_ = -1;
  bool own_fd_ = false;
  bool seekable_ = false;
  const std::atomic<bool>* stop_ = nullptr;
  // A pipe's bytes past the head, kept as they are read.
  std::FILE* spool_ = nullptr;
  std::uint64_t spooled_ = 0;
  bool ended_ = false;  // the pipe's end was reached
};

}  // namespace play
