#include "format/song_bytes.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <optional>

#include "format/gzip_data.h"

namespace tamblor::format {

// The song's bytes as they come: in memory while they fit in held_in_memory, then all of them in
// the temporary file.
class SongBytes::Sink final : public ByteSink {
 public:
  Sink(std::vector<std::uint8_t>& memory, TemporaryMapping& mapping, std::size_t held_in_memory)
      : memory_(memory), mapping_(mapping), held_in_memory_(held_in_memory) {}

  bool Take(std::span<const std::uint8_t> piece) override {
    if (!spilled_ && piece.size() <= held_in_memory_ - std::min(held_in_memory_, memory_.size())) {
      try {
        memory_.insert(memory_.end(), piece.begin(), piece.end());
      } catch (const std::exception&) {
        out_of_memory_ = true;
      }
      return !out_of_memory_;
    }
    if (!spilled_) {
      spilled_ = true;
      if (!mapping_.Create() || !mapping_.Append(memory_)) {
        spill_failed_ = true;
        return false;
      }
      std::vector<std::uint8_t>().swap(memory_);
    }
    spill_failed_ = !mapping_.Append(piece);
    return !spill_failed_;
  }

  bool spilled() const { return spilled_; }
  bool spill_failed() const { return spill_failed_; }
  bool out_of_memory() const { return out_of_memory_; }

 private:
  std::vector<std::uint8_t>& memory_;
  TemporaryMapping& mapping_;
  std::size_t held_in_memory_;
  bool spilled_ = false;
  bool spill_failed_ = false;
  bool out_of_memory_ = false;
};

namespace {

// Hands a file's pieces on to a sink as they come, through an inflater when the file is gzip data
// (known by its first two bytes, which its first piece holds).
class Unpacker {
 public:
  explicit Unpacker(ByteSink& sink) : sink_(sink) {}
  bool Take(std::span<const std::uint8_t> piece) {
    if (first_ && IsGzip(piece)) inflater_.emplace();
    first_ = false;
    if (!inflater_) return sink_.Take(piece);
    problem_ = inflater_->Inflate(piece, sink_);
    return problem_ == nullptr && !inflater_->sink_stopped();
  }
  bool gzip() const { return inflater_.has_value(); }
  // After the last piece: nullptr, or why the gzip data does not inflate.
  const char* Finish() const { return problem_ != nullptr || !inflater_ ? problem_ : inflater_->Finish(); }

 private:
  ByteSink& sink_;
  std::optional<GzipInflater> inflater_;
  const char* problem_ = nullptr;
  bool first_ = true;
};

// Keeps the first count bytes it is given, then wants no more.
class StartSink final : public ByteSink {
 public:
  StartSink(std::vector<std::uint8_t>& out, std::size_t count) : out_(out), count_(count) {}
  bool Take(std::span<const std::uint8_t> piece) override {
    const std::size_t n = std::min(piece.size(), count_ - out_.size());
    out_.insert(out_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    return out_.size() < count_;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t count_;
};

}  // namespace

std::vector<std::uint8_t> ReadSongStart(const char* path, std::size_t count) {
  std::vector<std::uint8_t> start;
  if (count == 0) return start;
  try {
    StartSink sink(start, count);
    Unpacker unpacker(sink);
    const ReadResult read =
        ReadFileInPieces(path, [&](std::span<const std::uint8_t> piece) { return unpacker.Take(piece); });
    if (read != ReadResult::Ok || unpacker.Finish() != nullptr) start.clear();
  } catch (const std::exception&) {
    start.clear();
  }
  return start;
}

SongRead SongBytes::Load(const char* path, std::size_t held_in_memory) {
  return Fill([path](const PieceTaker& take) { return ReadFileInPieces(path, take); }, held_in_memory);
}

SongRead SongBytes::LoadBytes(std::span<const std::uint8_t> file, std::size_t held_in_memory) {
  return Fill(
      [file](const PieceTaker& take) {
        if (!file.empty()) take(file);
        return ReadResult::Ok;
      },
      held_in_memory);
}

SongRead SongBytes::Fill(const Source& source, std::size_t held_in_memory) {
  bool spill_failed = false;
  SongRead read = FillFrom(source, held_in_memory, spill_failed);
  // No temporary file could be made or written (no temporary folder, a full disk): the song is
  // read again, into memory.
  if (spill_failed) read = FillFrom(source, std::numeric_limits<std::size_t>::max(), spill_failed);
  return read;
}

SongRead SongBytes::FillFrom(const Source& source, std::size_t held_in_memory, bool& spill_failed) {
  Clear();
  SongRead result;
  Sink sink(memory_, mapping_, held_in_memory);
  Unpacker unpacker(sink);
  try {
    result.read = source([&](std::span<const std::uint8_t> piece) { return unpacker.Take(piece); });
  } catch (const std::exception&) {
    result.read = ReadResult::TooLarge;  // no room for the pieces or the inflater
  }
  if (result.read == ReadResult::Ok && sink.out_of_memory()) result.read = ReadResult::TooLarge;
  spill_failed = result.read == ReadResult::Ok && sink.spill_failed();
  result.gzip = unpacker.gzip();
  if (result.read == ReadResult::Ok && !spill_failed) result.gzip_problem = unpacker.Finish();
  if (result.ok() && !spill_failed && sink.spilled() && !mapping_.Map()) spill_failed = true;
  if (!result.ok() || spill_failed) Clear();
  return result;
}

void SongBytes::Clear() {
  std::vector<std::uint8_t>().swap(memory_);
  mapping_.Clear();
  held_from_ = 0;
}

std::span<const std::uint8_t> SongBytes::bytes() const {
  return mapped() ? mapping_.bytes() : std::span<const std::uint8_t>(memory_);
}

void SongBytes::Played(std::size_t position) {
  if (!mapped()) return;
  // In whole steps, which are whole pages.
  const std::size_t step_start = position / kGiveBackStep * kGiveBackStep;
  if (position < held_from_) {
    mapping_.GiveBack(0, mapping_.bytes().size());
    held_from_ = step_start;
  } else if (step_start > held_from_) {
    mapping_.GiveBack(held_from_, step_start);
    held_from_ = step_start;
  }
}

}  // namespace tamblor::format
