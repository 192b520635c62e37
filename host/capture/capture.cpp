/*
 * Passes one stream of OPL writes and rendered sound on to several captures, and carries a run's
 * captures from opening to naming as a group. Open makes a file and a capture for each path, Begin
 * starts them and adds them to the feed, and Finish ends them and settles their files. The feed
 * holds plain pointers to captures the set owns, and Finish destroys those, so the feed must pass
 * nothing to them afterwards.
 */
#include "host/capture/capture.h"

#include <algorithm>

namespace host {

void CaptureFeed::Remove(Capture* capture) {
  captures_.erase(std::remove(captures_.begin(), captures_.end(), capture), captures_.end());
}

void CaptureFeed::OplWrite(pc::Nanos t, std::uint16_t reg, std::uint8_t value) {
  // The low 9 bits are the index: 105h is kept at 261, in the second bank.
  const std::size_t at = reg & 0x1FF;
  registers_.value[at] = value;
  registers_.written[at] = true;
  for (Capture* capture : captures_) capture->OplWrite(t, reg, value);
}

void CaptureFeed::Samples(std::span<const std::int16_t> samples) {
  for (Capture* capture : captures_) {
    if (capture->TakesSound()) capture->Samples(samples);
  }
}

std::string CaptureSet::Open(const CapturePath& path, const CaptureFormat& format,
                             CaptureContext context) {
  Entry entry{path, std::make_unique<CaptureFile>(), nullptr};
  if (std::string error = entry.file->Open(path); !error.empty()) return error;
  // Filled in only now, because opening the file is what settles the name to write under.
  context.name = path.path;
  context.write_path = entry.file->WritePath();
  if (std::string error = format.make(entry.file->get(), context, entry.capture); !error.empty()) {
    return path.option + ": " + error;
  }
  entries_.push_back(std::move(entry));
  return {};
}

bool CaptureSet::TakesSound() const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [](const Entry& entry) { return entry.capture->TakesSound(); });
}

std::string CaptureSet::Begin(const CaptureStart& start, CaptureFeed& feed) {
  for (Entry& entry : entries_) {
    if (std::string error = entry.capture->Begin(start); !error.empty()) {
      return entry.path.option + ": " + error;
    }
    feed.Add(entry.capture.get());
  }
  return {};
}

std::string CaptureSet::Finish(const CaptureEnd& end, bool keep) {
  std::string failures;
  for (Entry& entry : entries_) {
    if (std::string error = entry.capture->Finish(end); !error.empty()) {
      const std::string name =
          entry.path.path == "-" ? "standard output" : "'" + entry.path.path + "'";
      failures += entry.path.option + " " + name + ": " + error + "\n";
    }
    // Destroyed while its file is still open, since the capture was made with that FILE.
    entry.capture.reset();
  }
  // Every file reaches its disk before any takes its name, so that a
  // failure of one leaves all the names as they were.
  for (Entry& entry : entries_) {
    if (!failures.empty() || !keep) break;
    if (std::string error = entry.file->Flush(); !error.empty()) failures += error + "\n";
  }
  for (Entry& entry : entries_) {
    // Read again for each entry, so a failed Commit has the remaining files discarded.
    if (failures.empty() && keep) {
      if (std::string error = entry.file->Commit(); !error.empty()) failures += error + "\n";
    } else {
      entry.file->Discard();
    }
  }
  entries_.clear();
  return failures;
}

std::vector<std::string> CaptureSet::TemporaryPaths() const {
  std::vector<std::string> paths;
  for (const Entry& entry : entries_) {
    if (!entry.file->TemporaryPath().empty()) paths.push_back(entry.file->TemporaryPath());
  }
  return paths;
}

}  // namespace host
