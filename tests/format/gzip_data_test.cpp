#include "format/gzip_data.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "tests/support/vgm_fixtures.h"

namespace tamblor::format {
namespace {

using test::Gzip;

std::vector<std::uint8_t> Music(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  bytes[0] = 'V', bytes[1] = 'g', bytes[2] = 'm', bytes[3] = ' ';
  return bytes;
}

TEST(Gzip, RecognisedBySignatureOnly) {
  EXPECT_TRUE(IsGzip(Gzip(std::vector<std::uint8_t>{1, 2, 3})));
  EXPECT_FALSE(IsGzip(Music(64)));
  EXPECT_FALSE(IsGzip(std::vector<std::uint8_t>{0x1F}));
  EXPECT_FALSE(IsGzip(std::vector<std::uint8_t>{}));
}

TEST(Gzip, InflatesWholeFileAndConcatenatedMembers) {
  const std::vector<std::uint8_t> original = Music(300000);  // more than one inflate chunk
  std::vector<std::uint8_t> bytes = Gzip(original);
  ASSERT_EQ(UnpackGzip(bytes), nullptr);
  EXPECT_EQ(bytes, original);

  const std::vector<std::uint8_t> a = Music(1000), b = Music(77);
  std::vector<std::uint8_t> two = Gzip(a);
  const std::vector<std::uint8_t> second = Gzip(b);
  two.insert(two.end(), second.begin(), second.end());
  std::vector<std::uint8_t> out;
  ASSERT_EQ(InflateGzip(two, out), nullptr);
  std::vector<std::uint8_t> both = a;
  both.insert(both.end(), b.begin(), b.end());
  EXPECT_EQ(out, both);
}

TEST(Gzip, PlainDataIsLeftAlone) {
  std::vector<std::uint8_t> bytes = Music(100);
  const std::vector<std::uint8_t> before = bytes;
  EXPECT_EQ(UnpackGzip(bytes), nullptr);
  EXPECT_EQ(bytes, before);
}

TEST(Gzip, RefusesBrokenStreamsWithTheirReason) {
  const std::vector<std::uint8_t> good = Gzip(Music(5000));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::size_t limit;
    const char* reason;
  };
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<std::uint8_t> corrupt = good;
  corrupt[good.size() / 2] ^= 0xFF;
  std::vector<std::uint8_t> bad_crc = good;
  bad_crc[good.size() - 6] ^= 0x01;
  std::vector<std::uint8_t> trailing = good;
  trailing.insert(trailing.end(), {0x00, 0x00, 0x00});
  std::vector<std::uint8_t> header_only(good.begin(), good.begin() + 10);
  const Case cases[] = {
      {"truncated", truncated, kMaxInflatedSize, "gzip data is truncated"},
      {"header only", header_only, kMaxInflatedSize, "gzip data is truncated"},
      {"corrupt", corrupt, kMaxInflatedSize, "gzip data is corrupt"},
      {"bad CRC", bad_crc, kMaxInflatedSize, "gzip data is corrupt"},
      {"trailing", trailing, kMaxInflatedSize, "gzip data is followed by trailing garbage"},
      {"too large", good, 4096, "gzip data inflates to more than 256 MiB"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = c.bytes;
    const char* reason = UnpackGzip(bytes, c.limit);
    ASSERT_NE(reason, nullptr) << c.what;
    EXPECT_STREQ(reason, c.reason) << c.what;
    EXPECT_TRUE(bytes.empty()) << c.what;
  }
}

// Keeps what it is given, and wants no more once it holds `wanted` bytes.
class KeepingSink final : public ByteSink {
 public:
  explicit KeepingSink(std::size_t wanted = SIZE_MAX) : wanted_(wanted) {}
  bool Take(std::span<const std::uint8_t> piece) override {
    kept.insert(kept.end(), piece.begin(), piece.end());
    return kept.size() < wanted_;
  }
  std::vector<std::uint8_t> kept;

 private:
  std::size_t wanted_;
};

// in handed to a GzipInflater in pieces of `piece` bytes (the first `first` bytes as one piece
// before them); the reason of Inflate or Finish, or nullptr.
const char* InflateInPieces(const std::vector<std::uint8_t>& in, std::size_t first, std::size_t piece,
                            KeepingSink& sink) {
  GzipInflater inflater;
  const std::span<const std::uint8_t> all(in);
  if (const char* reason = inflater.Inflate(all.first(std::min(first, in.size())), sink)) return reason;
  for (std::size_t at = std::min(first, in.size()); at < in.size(); at += piece) {
    if (const char* reason = inflater.Inflate(all.subspan(at, std::min(piece, in.size() - at)), sink))
      return reason;
  }
  return inflater.Finish();
}

// A file is read in pieces: wherever they fall (inside a member's header, between the two bytes
// of the next member's signature), the bytes and the refusals are those of the whole.
TEST(Gzip, InflatesTheSameInPiecesWhereverTheyFall) {
  const std::vector<std::uint8_t> a = Music(3000), b = Music(500);
  std::vector<std::uint8_t> two = Gzip(a);
  const std::size_t second_member = two.size();
  const std::vector<std::uint8_t> gz_b = Gzip(b);
  two.insert(two.end(), gz_b.begin(), gz_b.end());
  std::vector<std::uint8_t> both = a;
  both.insert(both.end(), b.begin(), b.end());
  for (std::size_t first = 0; first <= two.size(); ++first) {
    KeepingSink sink;
    ASSERT_EQ(InflateInPieces(two, first, two.size(), sink), nullptr) << "cut at " << first;
    ASSERT_EQ(sink.kept, both) << "cut at " << first << " (the second member at " << second_member << ")";
  }
  KeepingSink bytewise;
  ASSERT_EQ(InflateInPieces(two, 0, 1, bytewise), nullptr);
  EXPECT_EQ(bytewise.kept, both);

  const std::vector<std::uint8_t> good = Gzip(Music(5000));
  std::vector<std::uint8_t> lone_signature_byte = good;
  lone_signature_byte.push_back(0x1F);
  std::vector<std::uint8_t> half_second_member = good;
  half_second_member.insert(half_second_member.end(), gz_b.begin(), gz_b.begin() + 12);
  const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 3);
  const std::pair<std::vector<std::uint8_t>, const char*> refused[] = {
      {lone_signature_byte, "gzip data is followed by trailing garbage"},
      {half_second_member, "gzip data is truncated"},
      {truncated, "gzip data is truncated"},
  };
  for (const auto& [bytes, reason] : refused) {
    KeepingSink sink;
    EXPECT_STREQ(InflateInPieces(bytes, 0, 1, sink), reason);
  }
}

// A sink that has enough stops the inflating: the rest is not looked at, and is no fault.
TEST(Gzip, StopsWhenTheSinkHasEnough) {
  std::vector<std::uint8_t> cut = Gzip(Music(300000));
  cut.resize(cut.size() / 2);
  KeepingSink sink(256);
  GzipInflater inflater;
  EXPECT_EQ(inflater.Inflate(cut, sink), nullptr);
  EXPECT_TRUE(inflater.sink_stopped());
  EXPECT_EQ(inflater.Finish(), nullptr);
  const std::vector<std::uint8_t> music = Music(300000);
  ASSERT_GE(sink.kept.size(), 256u);
  EXPECT_TRUE(std::equal(sink.kept.begin(), sink.kept.end(), music.begin()));
}

// The process's address space now, from /proc/self/statm (in pages).
std::size_t AddressSpaceBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// A tiny file whose trailer claims 4 GiB: inflated under an address space limit of 64 MiB more
// than the process has, it is refused for what it is, not for the memory a believed claim took.
TEST(Gzip, AFalseTrailerReservesNoMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address space limit";
  std::vector<std::uint8_t> bytes = Gzip(Music(100));
  std::fill(bytes.end() - 4, bytes.end(), 0xFF);
  ASSERT_LT(bytes.size(), 128u);
  const pid_t child = fork();
  if (child == 0) {
    const rlim_t room = AddressSpaceBytes() + (std::size_t{64} << 20);
    const rlimit limit{room, room};
    setrlimit(RLIMIT_AS, &limit);
    const char* reason = UnpackGzip(bytes);
    _exit(reason != nullptr && std::strcmp(reason, "gzip data is corrupt") == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tamblor::format
