#include "format/gzip_data.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <exception>

namespace tamblor::format {
namespace {

constexpr std::array<std::uint8_t, 2> kGzipSignature = {0x1F, 0x8B};
// zlib's window bits for "gzip wrapper only, largest window".
constexpr int kGzipWindowBits = 15 + 16;
constexpr std::size_t kPieceBytes = std::size_t{1} << 16;
// The most one zlib call takes in.
constexpr std::size_t kMaxZlibInput = UINT32_MAX;

constexpr const char* kOutOfMemory = "gzip data cannot be inflated (out of memory)";
constexpr const char* kCorrupt = "gzip data is corrupt";

// The inflated bytes appended to a vector, which grows with what has been inflated: the size a
// trailer claims is not believed, so that a few bytes of bad data never reserve hundreds of
// megabytes.
class VectorSink final : public ByteSink {
 public:
  explicit VectorSink(std::vector<std::uint8_t>& out) : out_(out) {}
  bool Take(std::span<const std::uint8_t> piece) override {
    try {
      out_.insert(out_.end(), piece.begin(), piece.end());
    } catch (const std::exception&) {
      failed_ = true;
    }
    return !failed_;
  }
  bool failed() const { return failed_; }

 private:
  std::vector<std::uint8_t>& out_;
  bool failed_ = false;
};

}  // namespace

struct GzipInflater::Stream {
  Stream() { ok = inflateInit2(&z, kGzipWindowBits) == Z_OK; }
  ~Stream() {
    if (ok) inflateEnd(&z);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  z_stream z{};
  bool ok = false;
};

GzipInflater::GzipInflater(std::size_t limit) : stream_(std::make_unique<Stream>()), limit_(limit) {
  piece_.resize(kPieceBytes);
}

GzipInflater::~GzipInflater() = default;

bool IsGzip(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == kGzipSignature[0] && bytes[1] == kGzipSignature[1];
}

const char* GzipInflater::InflateMember(std::span<const std::uint8_t> in, ByteSink& out, std::size_t& used) {
  z_stream& z = stream_->z;
  used = 0;
  while (used < in.size()) {
    const std::size_t given = std::min(in.size() - used, kMaxZlibInput);
    z.next_in = const_cast<Bytef*>(in.data() + used);
    z.avail_in = static_cast<uInt>(given);
    z.next_out = piece_.data();
    z.avail_out = static_cast<uInt>(piece_.size());
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t read = given - z.avail_in;
    used += read;
    const std::size_t produced = piece_.size() - z.avail_out;
    if (produced > limit_ - produced_) return "gzip data inflates to more than 256 MiB";
    produced_ += produced;
    if (produced != 0 && !out.Take({piece_.data(), produced})) {
      sink_stopped_ = true;
      return nullptr;
    }
    if (rc == Z_STREAM_END) {
      between_members_ = true;
      return nullptr;
    }
    if (rc == Z_MEM_ERROR) return kOutOfMemory;
    // zlib moves on while it has input and room; a call that moved nothing would loop for ever.
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || (read == 0 && produced == 0)) return kCorrupt;
  }
  return nullptr;
}

const char* GzipInflater::Inflate(std::span<const std::uint8_t> in, ByteSink& out) {
  if (!stream_->ok) return kOutOfMemory;
  std::size_t at = 0;
  while (at < in.size() && !sink_stopped_) {
    if (between_members_) {
      // Concatenated members are one gzip file; any other byte after a member is not. The
      // signature may fall across two pieces: it is checked here and handed to zlib whole.
      while (signature_matched_ < kGzipSignature.size() && at < in.size()) {
        if (in[at] != kGzipSignature[signature_matched_]) return "gzip data is followed by trailing garbage";
        ++signature_matched_;
        ++at;
      }
      if (signature_matched_ < kGzipSignature.size()) return nullptr;
      if (inflateReset(&stream_->z) != Z_OK) return kCorrupt;
      between_members_ = false;
      signature_matched_ = 0;
      std::size_t used = 0;
      if (const char* reason = InflateMember(kGzipSignature, out, used)) return reason;
      continue;
    }
    std::size_t used = 0;
    if (const char* reason = InflateMember(in.subspan(at), out, used)) return reason;
    at += used;
  }
  return nullptr;
}

const char* GzipInflater::Finish() const {
  if (sink_stopped_) return nullptr;
  if (!stream_->ok) return kOutOfMemory;
  if (!between_members_) return "gzip data is truncated";
  if (signature_matched_ != 0) return "gzip data is followed by trailing garbage";
  return nullptr;
}

const char* InflateGzip(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out, std::size_t limit) {
  std::vector<std::uint8_t>().swap(out);
  const char* reason = nullptr;
  try {
    GzipInflater inflater(limit);
    VectorSink sink(out);
    reason = inflater.Inflate(in, sink);
    if (reason == nullptr) reason = sink.failed() ? kOutOfMemory : inflater.Finish();
  } catch (const std::exception&) {
    reason = kOutOfMemory;
  }
  if (reason != nullptr) std::vector<std::uint8_t>().swap(out);
  return reason;
}

const char* UnpackGzip(std::vector<std::uint8_t>& bytes, std::size_t limit) {
  if (!IsGzip(bytes)) return nullptr;
  std::vector<std::uint8_t> inflated;
  const char* reason = InflateGzip(bytes, inflated, limit);
  bytes.swap(inflated);
  return reason;
}

}  // namespace tamblor::format
