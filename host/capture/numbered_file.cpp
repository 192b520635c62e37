/*
 * Picks the next number for a file by listing the directory, then claims the name by creating the
 * file. NextNumber only suggests where to start: the listing may be out of date by the time it is
 * used, so CreateFrom settles the matter with an exclusive create and moves on when a name is
 * taken. Functions that can fail return an empty string for success and otherwise the reason. The
 * caller owns the FILE from CreateNumberedFile, while the screenshot functions close theirs.
 */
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
constexpr std::string_view kSuffix = ".png";
// Numbers taken in a row when every one of them is already in use.
constexpr int kMaxAttempts = 1000;

// The names of the entries in `directory`; "" or why they cannot be read.
[[nodiscard]] std::string ListNames(const std::string& directory, std::vector<std::string>& names) {
  // The error_code overloads report failure here instead of throwing, so a listing that breaks off
  // midway ends the loop and is returned as an error, although `names` keeps what was already
  // read.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end;
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return ec ? "cannot list " + directory + ": " + ec.message() : std::string();
}

// Creates the first free hitakey_NNNN`suffix` in `directory` from `number`
// on (a name already there, even a dangling link, is skipped, never
// written over), open for writing: "" with `file` and its `path` (in the
// current directory the name alone), or why not.
[[nodiscard]] std::string CreateFrom(const std::string& directory, int number,
                                     std::string_view suffix, std::FILE*& file, std::string& path) {
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt, ++number) {
    const std::string candidate =
        directory == "."
            ? NumberedName(number, suffix)
            : (std::filesystem::path(directory) / NumberedName(number, suffix)).string();
    // O_EXCL makes the test for an existing name and the creation one step, so two processes that
    // start from the same number cannot both get the file.
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return "cannot create " + candidate + ": " + std::strerror(errno);
    file = fdopen(fd, "wb");
    if (!file) {
      // The message is built first because close and unlink may change errno. Without a FILE the
      // descriptor is still ours to close, and the empty file would otherwise use up the number.
      const std::string error = "cannot write " + candidate + ": " + std::strerror(errno);
      close(fd);
      unlink(candidate.c_str());
      return error;
    }
    path = candidate;
    return {};
  }
  return "no free name in " + directory;
}

}  // namespace

int NextScreenshotNumber(const std::vector<std::string>& names) {
  return NextNumber(names, kSuffix);
}

int NextNumber(const std::vector<std::string>& names, std::string_view suffix) {
  int highest = 0;
  for (const std::string& name : names) {
    const std::string_view view(name);
    // At least one character must remain between prefix and suffix: "hitakey_.png" has 12, exactly
    // 8 + 4, and is skipped. This also keeps the subtraction below from wrapping.
    if (view.size() <= kPrefix.size() + suffix.size() || !view.starts_with(kPrefix) ||
        !view.ends_with(suffix)) {
      continue;
    }
    const std::string_view digits =
        view.substr(kPrefix.size(), view.size() - kPrefix.size() - suffix.size());
    // from_chars would accept a minus sign and stop quietly at a trailing letter, so anything but
    // digits is ruled out first. Digits too large for an int give an error code and do not count.
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    int number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec == std::errc() && number > highest) highest = number;
  }
  return highest < INT32_MAX ? highest + 1 : highest;
}

std::string ScreenshotName(int number) {
  return NumberedName(number, kSuffix);
}

std::string NumberedName(int number, std::string_view suffix) {
  char name[32];
  // Four digits is a minimum width: 7 gives hitakey_0007 and 12345 gives hitakey_12345, which
  // NextNumber reads back equally well.
  std::snprintf(name, sizeof name, "hitakey_%04d", number);
  return name + std::string(suffix);
}

std::string CreateNumberedFile(const std::string& directory, std::string_view suffix,
                               std::FILE*& file, std::string& path) {
  std::vector<std::string> names;
  if (std::string error = ListNames(directory, names); !error.empty()) return error;
  return CreateFrom(directory, NextNumber(names, suffix), suffix, file, path);
}

std::string SaveScreenshot(const std::string& directory, const VgaFrame& frame, std::string& path) {
  std::vector<std::string> names;
  if (std::string error = ListNames(directory, names); !error.empty()) return error;
  return SaveScreenshotFrom(directory, NextScreenshotNumber(names), frame, path);
}

std::string SaveScreenshotFrom(const std::string& directory, int first_number,
                               const VgaFrame& frame, std::string& path) {
  std::FILE* file = nullptr;
  std::string candidate;
  if (std::string error = CreateFrom(directory, first_number, kSuffix, file, candidate);
      !error.empty()) {
    return error;
  }
  const std::string png_error = WritePng(file, frame);
  // Closed whether or not the picture was written, and the result checked, since a write error may
  // show only at the close.
  const bool closed = std::fclose(file) == 0;
  if (!png_error.empty() || !closed) {
    const std::string error =
        "cannot write " + candidate + ": " + (png_error.empty() ? std::strerror(errno) : png_error);
    unlink(candidate.c_str());
    return error;
  }
  // Set only now, so a failed save leaves the caller's `path` as it was.
  path = candidate;
  return {};
}

}  // namespace host
