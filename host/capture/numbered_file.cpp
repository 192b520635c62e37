#include "host/capture/numbered_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "host/capture/png.h"

namespace host {
namespace {

constexpr std::string_view kPrefix = "hitakey_";
// Numbers taken in a row when every one of them is already in use.
constexpr int kMaxAttempts = 1000;

bool ListNames(const std::string& directory, std::vector<std::string>& names, std::string& error) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end;
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) error = "cannot list " + directory + ": " + ec.message();
  return !ec;
}

}  // namespace

int NextScreenshotNumber(const std::vector<std::string>& names, std::string_view suffix) {
  int highest = 0;
  for (const std::string& name : names) {
    const std::string_view view(name);
    if (view.size() <= kPrefix.size() + suffix.size() || !view.starts_with(kPrefix) ||
        !view.ends_with(suffix)) {
      continue;
    }
    const std::string_view digits =
        view.substr(kPrefix.size(), view.size() - kPrefix.size() - suffix.size());
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    int number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec == std::errc() && number > highest) highest = number;
  }
  return highest < INT32_MAX ? highest + 1 : highest;
}

std::string ScreenshotName(int number, std::string_view suffix) {
  char name[32];
  std::snprintf(name, sizeof name, "hitakey_%04d", number);
  return name + std::string(suffix);
}

namespace {

// Creates the first free numbered name from `first_number` on; its file
// descriptor, or -1 with `error` set.
int CreateNumbered(const std::string& directory, int first_number, std::string_view suffix,
                   std::string& path, std::string& error) {
  int number = first_number;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt, ++number) {
    // In the current directory, the name alone.
    const std::string candidate =
        directory == "."
            ? ScreenshotName(number, suffix)
            : (std::filesystem::path(directory) / ScreenshotName(number, suffix)).string();
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) error = "cannot create " + candidate + ": " + std::strerror(errno);
    if (fd >= 0) path = candidate;
    return fd;
  }
  error = "no free " + std::string(suffix) + " name in " + directory;
  return -1;
}

}  // namespace

bool SaveScreenshot(const std::string& directory, const VgaFrame& frame, std::string& path,
                    std::string& error) {
  std::vector<std::string> names;
  if (!ListNames(directory, names, error)) return false;
  return SaveScreenshotFrom(directory, NextScreenshotNumber(names), frame, path, error);
}

bool SaveScreenshotFrom(const std::string& directory, int first_number, const VgaFrame& frame,
                        std::string& path, std::string& error) {
  std::string candidate;
  const int fd = CreateNumbered(directory, first_number, ".png", candidate, error);
  if (fd < 0) return false;
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    error = "cannot write " + candidate + ": " + std::strerror(errno);
    close(fd);
    unlink(candidate.c_str());
    return false;
  }
  std::string png_error;
  const bool written = WritePng(file, frame, png_error);
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    error = "cannot write " + candidate + ": " + (written ? std::strerror(errno) : png_error);
    unlink(candidate.c_str());
    return false;
  }
  path = candidate;
  return true;
}

bool ClaimNumberedFile(const std::string& directory, std::string_view suffix, std::string& path,
                       std::string& error) {
  std::vector<std::string> names;
  if (!ListNames(directory, names, error)) return false;
  const int fd =
      CreateNumbered(directory, NextScreenshotNumber(names, suffix), suffix, path, error);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace host
