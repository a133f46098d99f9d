#include "format/song_bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/vgm_fixtures.h"

namespace tamblor::format {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes that differ from page to page, so that a page read from the wrong place shows.
Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 4093);
  return bytes;
}

bool Same(std::span<const std::uint8_t> a, const Bytes& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

TEST(SongBytes, HoldsAShortSongAndMapsALongOne) {
  const Bytes plain = Pattern(100000);
  const Bytes gzip = test::Gzip(plain);
  struct Case {
    const char* what;
    const Bytes& file;
    std::size_t held_in_memory;
    bool mapped, gzip;
  };
  const Case cases[] = {
      {"short plain file", plain, SongBytes::kHeldInMemory, false, false},
      {"long plain file", plain, 4096, true, false},
      {"short gzip file", gzip, SongBytes::kHeldInMemory, false, true},
      {"long gzip file (the inflated size counts)", gzip, plain.size() - 1, true, true},
      {"gzip file just fits", gzip, plain.size(), false, true},
  };
  const std::string path_plain = test::WriteTempFile("plain.vgm", plain);
  const std::string path_gzip = test::WriteTempFile("song.vgz", gzip);
  for (const Case& c : cases) {
    SongBytes song;
    const SongRead read =
        song.Load(&c.file == &plain ? path_plain.c_str() : path_gzip.c_str(), c.held_in_memory);
    ASSERT_TRUE(read.ok()) << c.what;
    EXPECT_EQ(read.gzip, c.gzip) << c.what;
    EXPECT_EQ(song.mapped(), c.mapped) << c.what;
    EXPECT_TRUE(Same(song.bytes(), plain)) << c.what;
    // The same from memory.
    SongBytes from_memory;
    ASSERT_TRUE(from_memory.LoadBytes(c.file, c.held_in_memory).ok()) << c.what;
    EXPECT_EQ(from_memory.mapped(), c.mapped) << c.what;
    EXPECT_TRUE(Same(from_memory.bytes(), plain)) << c.what;
  }
}

#ifdef __linux__
// The resident bytes of the map that holds address, from /proc/self/smaps.
std::size_t ResidentBytesOfMapAt(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream fields(line);
    if (fields >> std::hex >> begin >> dash >> end && dash == '-') {
      inside = begin <= at && at < end;
    } else if (inside && line.rfind("Rss:", 0) == 0) {
      return std::stoul(line.substr(4)) * 1024;
    }
  }
  return SIZE_MAX;
}
#endif

// Reading on after the pages went back, and jumping back over them, finds the file's bytes.
TEST(SongBytes, PagesGoBackBehindThePlayerAndReadTheSameAgain) {
  const Bytes file = Pattern(8 * SongBytes::kGiveBackStep + 1234);
  SongBytes song;
  ASSERT_TRUE(song.LoadBytes(file, 0).ok());
  ASSERT_TRUE(song.mapped());
  const std::span<const std::uint8_t> bytes = song.bytes();
  std::uint64_t sum = 0, expected = 0;
  for (const std::uint8_t b : file) expected += b;
  for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
    sum += bytes[pos];
    song.Played(pos + 1);
  }
  EXPECT_EQ(sum, expected);
#ifdef __linux__
  // All but the last step's pages went back.
  EXPECT_LE(ResidentBytesOfMapAt(bytes.data()), 2 * SongBytes::kGiveBackStep);
#endif
  // A loop back to the middle, then a new start.
  song.Played(3 * SongBytes::kGiveBackStep + 17);
#ifdef __linux__
  EXPECT_EQ(ResidentBytesOfMapAt(bytes.data()), 0u);
#endif
  EXPECT_TRUE(Same(bytes.subspan(3 * SongBytes::kGiveBackStep + 17),
                   Bytes(file.begin() + 3 * SongBytes::kGiveBackStep + 17, file.end())));
  song.Played(0);
  EXPECT_TRUE(Same(song.bytes(), file));
}

TEST(SongBytes, RefusesWhatCannotBeRead) {
  const Bytes gzip = test::Gzip(Pattern(300000));
  struct Case {
    const char* what;
    Bytes file;
    std::size_t held_in_memory;
    const char* gzip_problem;
    std::size_t size;  // of the bytes had, when no problem
  };
  const Case cases[] = {
      {"gzip cut short, long", Bytes(gzip.begin(), gzip.end() - 100), 0, "gzip data is truncated", 0},
      {"gzip cut short, short", Bytes(gzip.begin(), gzip.end() - 100), SongBytes::kHeldInMemory,
       "gzip data is truncated", 0},
      {"gzip signature and a byte", {0x1F, 0x8B, 0x08}, 0, "gzip data is truncated", 0},
      {"a lone signature byte is no gzip data", {0x1F}, 0, nullptr, 1},
      {"a file of a few bytes", {'V', 'g', 'm'}, 0, nullptr, 3},
      {"an empty file", {}, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    SongBytes song;
    const SongRead read = song.Load(test::WriteTempFile("song.vgm", c.file).c_str(), c.held_in_memory);
    EXPECT_EQ(read.read, ReadResult::Ok) << c.what;
    EXPECT_STREQ(read.gzip_problem, c.gzip_problem) << c.what;
    EXPECT_EQ(song.bytes().size(), c.size) << c.what;
    EXPECT_TRUE(
        Same(song.bytes(), Bytes(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(c.size))))
        << c.what;
  }
  SongBytes song;
  EXPECT_EQ(song.Load("/no/such/song.vgm").read, ReadResult::NotReadable);
  EXPECT_EQ(song.Load(std::filesystem::temp_directory_path().string().c_str()).read, ReadResult::NotReadable);
  EXPECT_TRUE(song.bytes().empty());
}

// With no temporary folder to write to, a long song is held in memory all the same.
TEST(SongBytes, NoTemporaryFolderHoldsTheSongInMemory) {
  const Bytes file = Pattern(50000);
  const std::string path = test::WriteTempFile("song.vgz", test::Gzip(file));
  const std::string missing = (std::filesystem::temp_directory_path() / "no-such-folder").string();
#ifdef _WIN32
  _putenv_s("TMP", missing.c_str());
  _putenv_s("TEMP", missing.c_str());
#else
  setenv("TMPDIR", missing.c_str(), 1);
#endif
  SongBytes song;
  ASSERT_TRUE(song.Load(path.c_str(), 0).ok());
  EXPECT_FALSE(song.mapped());
  EXPECT_TRUE(Same(song.bytes(), file));
}

TEST(SongBytes, ReadSongStartInflatesNoMoreThanItNeeds) {
  const Bytes file = Pattern(300000);
  const Bytes gzip = test::Gzip(file);
  const Bytes start(file.begin(), file.begin() + 256);
  EXPECT_EQ(ReadSongStart(test::WriteTempFile("a.vgm", file).c_str(), 256), start);
  EXPECT_EQ(ReadSongStart(test::WriteTempFile("a.vgz", gzip).c_str(), 256), start);
  // Cut short after the start: the start is all there.
  EXPECT_EQ(ReadSongStart(test::WriteTempFile("b.vgz", Bytes(gzip.begin(), gzip.end() - 100)).c_str(), 256),
            start);
  EXPECT_EQ(ReadSongStart(test::WriteTempFile("c.vgm", Bytes(file.begin(), file.begin() + 10)).c_str(), 256),
            Bytes(file.begin(), file.begin() + 10));
  EXPECT_TRUE(ReadSongStart(test::WriteTempFile("d.vgz", Bytes(gzip.begin(), gzip.begin() + 12)).c_str(), 256)
                  .empty());
  EXPECT_TRUE(ReadSongStart("/no/such/song.vgm", 256).empty());
}

}  // namespace
}  // namespace tamblor::format
