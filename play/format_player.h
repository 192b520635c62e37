// What the rows of the capture formats (VGM, IMF, RAW) share: the whole
// file read into memory, and a format's player (hsc::TimedWriteSource)
// as the session's WriteSource.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hsc/timed_sink.h"
#include "play/input.h"
#include "play/piece.h"
#include "play/source.h"

namespace play {

// The most of a file these rows read: far above any OPL file.
inline constexpr std::size_t kMaxFileBytes = 64u << 20;

// Reads all of `input` into `bytes`. Returns "" or the one-line reason
// (without the file's name).
[[nodiscard]] std::string ReadWhole(Input& input, const LoadOptions& options,
                                    std::vector<std::uint8_t>& bytes);

// Reads all of `input` through a format's reader (`read`: "" or its
// refusal) into `file`.
template <class File>
[[nodiscard]] std::string ReadFormat(Input& input, const LoadOptions& options,
                                     std::string (*read)(std::vector<std::uint8_t>, File&),
                                     File& file) {
  std::vector<std::uint8_t> bytes;
  if (std::string reason = ReadWhole(input, options, bytes); !reason.empty()) return reason;
  return read(std::move(bytes), file);
}

// A player made anew at every rewind, its writes passed on one at a time
// before the time asked for.
class PlayerSource final : public WriteSource {
 public:
  using Make = std::function<std::unique_ptr<hsc::TimedWriteSource>()>;
  explicit PlayerSource(Make make) : make_(std::move(make)), player_(make_()) {}

  bool Next(pc::Nanos before, Write& write) override;
  [[nodiscard]] std::string Rewind() override;

 private:
  Make make_;
  std::unique_ptr<hsc::TimedWriteSource> player_;
};

}  // namespace play
