#include "play/input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace play {
namespace {

constexpr const char* kStopped = "stopped";
// How long a read that waits goes without looking at the stop flag.
constexpr int kStopWaitMs = 50;

}  // namespace

std::string Input::Open(const std::string& path, const std::atomic<bool>* stop,
                        std::unique_ptr<Input>& input) {
  std::unique_ptr<Input> in(new Input());
  in->name_ = path;
  in->stop_ = stop;
  if (path == "-") {
    in->name_ = "standard input";
    in->fd_ = STDIN_FILENO;
  } else {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      return path + ": is a directory";
    }
    in->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in->fd_ < 0) return path + ": cannot open: " + std::strerror(errno);
    in->own_fd_ = true;
  }
  struct stat status {};
  if (::fstat(in->fd_, &status) != 0) {
    return in->name_ + ": cannot read: " + std::strerror(errno);
  }
  if (S_ISDIR(status.st_mode)) return in->name_ + ": is a directory";
  // Only a regular file is read again from its start; anything else (a
  // pipe, a FIFO, a terminal, a device) is read once.
  in->seekable_ = S_ISREG(status.st_mode);
  in->head_.resize(kHeadBytes);
  std::size_t held = 0;
  in->whole_ = false;
  while (held < kHeadBytes) {
    std::size_t got = 0;
    if (std::string reason = in->ReadOnce(in->head_.data() + held, kHeadBytes - held, got);
        !reason.empty()) {
      return in->name_ + ": " + reason;
    }
    if (got == 0) {
      in->whole_ = true;
      break;
    }
    held += got;
  }
  in->head_.resize(held);
  in->ended_ = in->whole_;
  input = std::move(in);
  return {};
}

std::unique_ptr<Input> Input::FromBytes(std::string name, std::vector<std::uint8_t> bytes) {
  std::unique_ptr<Input> in(new Input());
  in->name_ = std::move(name);
  in->head_ = std::move(bytes);
  in->whole_ = true;
  in->ended_ = true;
  return in;
}

Input::~Input() {
  if (spool_ != nullptr) std::fclose(spool_);
  if (own_fd_) ::close(fd_);
}

std::string Input::ReadOnce(std::uint8_t* into, std::size_t count, std::size_t& got) {
  for (;;) {
    // A pipe, a FIFO or a terminal may wait for its writer: waited for a
    // little at a time, so that a stop is answered within kStopWaitMs.
    if (!seekable_) {
      if (Stopped()) return kStopped;
      pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
      const int polled = ::poll(&ready, 1, kStopWaitMs);
      if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    }
    const ssize_t n = ::read(fd_, into, count);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return {};
    }
    // A signal that asks to stop interrupts a read that waits (a pipe, a
    // terminal); any other is retried.
    if (errno != EINTR) return std::string("cannot read: ") + std::strerror(errno);
    if (Stopped()) return kStopped;
  }
}

std::string Input::ReadPastHead(std::uint64_t at, std::uint8_t* into, std::size_t count,
                                std::size_t& got) {
  got = 0;
  if (whole_ || count == 0) return {};
  if (seekable_) {
    for (;;) {
      const ssize_t n = ::pread(fd_, into, count, static_cast<off_t>(head_.size() + at));
      if (n >= 0) {
        got = static_cast<std::size_t>(n);
        return {};
      }
      if (errno != EINTR) return std::string("cannot read: ") + std::strerror(errno);
      if (Stopped()) return kStopped;
    }
  }
  // A pipe: what was read before is in the spool; what comes after it is
  // read now and kept there too.
  if (spool_ == nullptr) {
    spool_ = std::tmpfile();
    if (spool_ == nullptr) {
      return std::string("cannot keep what the pipe gives in a temporary file: ") +
             std::strerror(errno);
    }
  }
  const int spool = fileno(spool_);
  if (at < spooled_) {
    const auto n = ::pread(spool, into,
                           static_cast<std::size_t>(std::min<std::uint64_t>(count, spooled_ - at)),
                           static_cast<off_t>(at));
    if (n < 0) return std::string("cannot read the kept input back: ") + std::strerror(errno);
    got = static_cast<std::size_t>(n);
    return {};
  }
  if (ended_) return {};
  if (std::string reason = ReadOnce(into, count, got); !reason.empty()) return reason;
  if (got == 0) {
    ended_ = true;
    return {};
  }
  for (std::size_t done = 0; done < got;) {
    const auto n = ::pwrite(spool, into + done, got - done, static_cast<off_t>(spooled_ + done));
    if (n < 0) return std::string("cannot keep what the pipe gives: ") + std::strerror(errno);
    done += static_cast<std::size_t>(n);
  }
  spooled_ += got;
  return {};
}

std::unique_ptr<Input::Reader> Input::Read() {
  return std::unique_ptr<Reader>(new Reader(*this));
}

std::size_t Input::Reader::ReadSome(std::uint8_t* into, std::size_t count) {
  if (!error_.empty()) return 0;
  const std::span<const std::uint8_t> head = input_.head();
  if (at_ < head.size()) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, head.size() - at_));
    std::copy_n(head.begin() + static_cast<std::ptrdiff_t>(at_), n, into);
    at_ += n;
    return n;
  }
  std::size_t got = 0;
  error_ = input_.ReadPastHead(at_ - head.size(), into, count, got);
  if (!error_.empty()) return 0;
  at_ += got;
  return got;
}

}  // namespace play
