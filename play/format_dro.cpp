#include "play/format_dro.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "dro/dro.h"
#include "dro/hardware_choice.h"

namespace play {
namespace {

// How many writes the first read takes between two looks at the stop flag.
constexpr int kWritesBetweenStopChecks = 4096;

// A capture lasts as long as the delays in its data: its writes and the
// tail after the last one. The header's length is not trusted.
pc::Nanos CaptureTime(std::uint64_t ms) {
  return static_cast<pc::Nanos>(std::min<std::uint64_t>(ms, INT64_MAX / pc::kNanosPerMs)) *
         pc::kNanosPerMs;
}

// Why a read of the capture ended early: the input's reason, or the
// reader's.
std::string ReadFailure(const Input::Reader& bytes, const dro::StreamReader& reader) {
  if (!bytes.error().empty()) return bytes.error();
  return "not a valid DOSBox Raw OPL capture: " + reader.error();
}

class DroSource final : public WriteSource {
 public:
  explicit DroSource(Input& input) : input_(input) { Start(); }

  bool Next(pc::Nanos before, Write& write) override {
    if (!pending_) {
      dro::Event event;
      if (!error_.empty() || !reader_->Next(event)) {
        if (error_.empty() && !reader_->ok()) {
          error_ = input_.name() + ": " + ReadFailure(*bytes_, *reader_);
        }
        return false;
      }
      pending_ = Write{CaptureTime(event.time_ms), event.reg9(), event.value};
    }
    if (pending_->time >= before) return false;
    write = *pending_;
    pending_.reset();
    return true;
  }

  std::string Rewind() override {
    Start();
    return error_;
  }

  std::string error() const override { return error_; }

 private:
  void Start() {
    reader_.reset();
    bytes_ = input_.Read();
    reader_.emplace(*bytes_);
    pending_.reset();
    error_.clear();
    if (!reader_->ok()) error_ = input_.name() + ": " + ReadFailure(*bytes_, *reader_);
  }

  Input& input_;
  std::unique_ptr<Input::Reader> bytes_;
  std::optional<dro::StreamReader> reader_;
  std::optional<Write> pending_;
  std::string error_;
};

class DroPiece final : public Piece {
 public:
  DroPiece(PieceInfo info, std::unique_ptr<Input> input)
      : Piece(std::move(info)), input_(std::move(input)) {}
  std::string OpenWrites(std::unique_ptr<WriteSource>& source) const override {
    auto dro = std::make_unique<DroSource>(*input_);
    if (std::string reason = dro->error(); !reason.empty()) return reason;
    source = std::move(dro);
    return {};
  }

 private:
  std::unique_ptr<Input> input_;
};

}  // namespace

std::string IdentifyDro(const Probe& probe) {
  if (!dro::HasSignature(probe.head)) return "no DBRAWOPL signature";
  return {};
}

std::string LoadDro(std::unique_ptr<Input> input, const LoadOptions& options,
                    std::unique_ptr<Piece>& piece) {
  // Read through once as it will play, to refuse a bad capture before any
  // output is made and to know its length and its board; nothing is kept
  // but what a pipe gives (Input keeps that to read it again).
  const std::unique_ptr<Input::Reader> bytes = input->Read();
  dro::StreamReader reader(*bytes);
  if (!reader.ok()) return ReadFailure(*bytes, reader);
  dro::HardwareChoice choice;
  dro::Event event;
  for (int n = 0; reader.Next(event); ++n) {
    choice.Add(event);
    if (n == kWritesBetweenStopChecks) {
      n = 0;
      if (options.stop != nullptr && options.stop->load()) return "stopped";
    }
  }
  if (!reader.ok() || bytes->Failed()) return ReadFailure(*bytes, reader);
  const dro::Capture& header = reader.header();
  PieceInfo info;
  info.name = input->name();
  info.format = "DOSBox Raw OPL capture v" + std::to_string(header.version_major) + "." +
                std::to_string(header.version_minor);
  info.tags.push_back({"hardware", BoardName(dro::BoardFor(header.hardware))});
  info.board = dro::BoardFor(choice.Choose(header.hardware));
  info.length = CaptureTime(reader.time_ms());
  info.repeats = false;
  piece = std::make_unique<DroPiece>(std::move(info), std::move(input));
  return {};
}

}  // namespace play
