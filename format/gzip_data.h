// gzip-compressed music files (.vgz, and the many .vgm files that are gzip inside).
//
// A file is gzip data when it starts with the two signature bytes 1F 8B, whatever its name. It is
// inflated with zlib before any format looks at it, whole (InflateGzip) or piece by piece as it
// is read (GzipInflater); a stream that is cut short, corrupt, followed by bytes that are no
// further gzip member, or larger than kMaxInflatedSize inflated is refused with a reason the user
// can read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tamblor::format {

inline constexpr std::size_t kMaxInflatedSize = std::size_t{256} << 20;  // 256 MiB

// True when bytes start with the gzip signature 1F 8B.
bool IsGzip(std::span<const std::uint8_t> bytes);

// Where inflated bytes go, in order, a piece at a time.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes the next piece; false when it wants no more (it has enough, or it failed: the sink
  // knows which).
  virtual bool Take(std::span<const std::uint8_t> piece) = 0;
};

// Inflates gzip data handed over in pieces, in file order (every member of it), into a sink,
// through a buffer of its own: what it holds does not grow with the data.
class GzipInflater {
 public:
  explicit GzipInflater(std::size_t limit = kMaxInflatedSize);
  ~GzipInflater();
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  // Inflates the next piece of the data into out; nullptr, or the reason of the refusal (a static
  // text). Once out wants no more, later pieces are passed over.
  const char* Inflate(std::span<const std::uint8_t> in, ByteSink& out);
  // After the last piece: nullptr when the data ended where a member ended (or out wanted no
  // more), else why not.
  const char* Finish() const;
  // Whether out said it wanted no more.
  bool sink_stopped() const { return sink_stopped_; }

 private:
  struct Stream;
  // Inflates from in until it is used up or a member ends; `used` is how much of it was read.
  const char* InflateMember(std::span<const std::uint8_t> in, ByteSink& out, std::size_t& used);

  std::unique_ptr<Stream> stream_;
  std::vector<std::uint8_t> piece_;
  std::size_t limit_;
  std::size_t produced_ = 0;
  bool between_members_ = false;        // a member has ended: a further one or the end follows
  std::uint8_t signature_matched_ = 0;  // bytes of the next member's signature seen so far
  bool sink_stopped_ = false;
};

// Inflates every gzip member of in into out (out is replaced). Returns nullptr on success, or the
// reason of the refusal ("gzip data is corrupt", ...), a static text; out is then empty.
const char* InflateGzip(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out,
                        std::size_t limit = kMaxInflatedSize);

// bytes as read from a music file: inflated in place when they are gzip data, left alone otherwise.
// Returns nullptr, or the reason of the refusal (bytes are then empty).
const char* UnpackGzip(std::vector<std::uint8_t>& bytes, std::size_t limit = kMaxInflatedSize);

}  // namespace tamblor::format
