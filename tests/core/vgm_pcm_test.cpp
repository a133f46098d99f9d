// The VGM player's PCM: data blocks, 8n and E0, the DAC streams, gzip input, and what the
// description tells of a file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "format/chip_table.h"
#include "player/core/player_driver.h"
#include "player/core/vgm_player.h"
#include "player/hw/device_table.h"
#include "tests/support/recording_device.h"
#include "tests/support/vgm_fixtures.h"

namespace tamblor::core {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::Cat;
using test::DataBlock;
using test::PlayPaced;
using test::TimedWrite;
using test::VgmFile;

constexpr std::uint8_t kOpn2 = format::chip::YM2612;

// A write to the YM2612's DAC (port 0, register 2A) at a sample.
TimedWrite Dac(std::uint32_t sample, std::uint8_t data) {
  return {sample, {kOpn2, 0, 0, 0x2A, data}};
}
TimedWrite Opn2(std::uint32_t sample, std::uint8_t reg, std::uint8_t data) {
  return {sample, {kOpn2, 0, 0, reg, data}};
}

class VgmPcmTest : public ::testing::Test {
 protected:
  // Offers the file at path to a VGM player of the test's own; whether it took it.
  bool Offer(const std::string& path) {
    Player* const players[] = {&player_};
    return DispatchFile(slot_, path.c_str(), players) != nullptr;
  }

  hw::DeviceTable devices_;
  VgmPlayer player_{devices_};
  PlayerSlot slot_;
};

TEST_F(VgmPcmTest, EightNWritesTheBankAndE0MovesInIt) {
  const Bytes data = Cat({DataBlock(0x00, {0xA0, 0xA1, 0xA2, 0xA3}),
                          {0x81, 0x82},                          // A0 at 0, A1 at 1, then to 3
                          {0xE0, 0x03, 0x00, 0x00, 0x00, 0x80},  // A3 at 3
                          {0xE0, 0x64, 0x00, 0x00, 0x00, 0x80},  // past the bank: nothing
                          {0x61, 0x0A, 0x00, 0x66}});
  EXPECT_EQ(PlayPaced(VgmFile(data).bytes),
            (std::vector<TimedWrite>{Dac(0, 0xA0), Dac(1, 0xA1), Dac(3, 0xA3)}));
}

TEST_F(VgmPcmTest, CompressedBlocksFeedTheBankToo) {
  // Bit packing, 4 bits to 8, copy with 0x80 added: 0x12 -> 0x81 0x82.
  const Bytes packed{0x00, 0x02, 0, 0, 0, 8, 4, 0x00, 0x80, 0x00, 0x12};
  const Bytes data = Cat({DataBlock(0x40, packed), {0x81, 0x81, 0x66}});
  EXPECT_EQ(PlayPaced(VgmFile(data).bytes), (std::vector<TimedWrite>{Dac(0, 0x81), Dac(1, 0x82)}));
}

TEST_F(VgmPcmTest, DacStreamsWriteAtTheirOwnTimesBetweenTheCommands) {
  const Bytes data = Cat({
      DataBlock(0x00, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}),
      DataBlock(0x00, {0x20, 0x21}),
      {0x90, 0x00, 0x02, 0x00, 0x2A},                                      // stream 0 to the YM2612 DAC
      {0x91, 0x00, 0x00, 0x01, 0x00},                                      // bank 00, step 1
      {0x92, 0x00, 0x11, 0x2B, 0x00, 0x00},                                // 11025 Hz: every 4 samples
      {0x93, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00},  // 3 writes from 0
      {0x52, 0x28, 0xF0, 0x76},                                            // at 0, then 7 samples
      {0x52, 0x28, 0x00},                                                  // at 7
      {0x95, 0x00, 0x01, 0x00, 0x00},                                      // block 1 from 7
      {0x77},                                                              // to 15
      {0x95, 0x00, 0x00, 0x00, 0x00},                                      // block 0 from 15
      {0x74, 0x94, 0x00},                                                  // stopped at 20
      {0x61, 0x0A, 0x00, 0x66},
  });
  EXPECT_EQ(PlayPaced(VgmFile(data).bytes),
            (std::vector<TimedWrite>{Opn2(0, 0x28, 0xF0), Dac(0, 0x10), Dac(4, 0x11), Opn2(7, 0x28, 0x00),
                                     Dac(7, 0x20), Dac(11, 0x21), Dac(15, 0x10), Dac(19, 0x11)}));
}

TEST_F(VgmPcmTest, ALoopingStreamRunsOnThroughTheFilesLoop) {
  const Bytes data = Cat({
      DataBlock(0x00, {0x30, 0x31}),
      {0x90, 0x00, 0x02, 0x00, 0x2A, 0x91, 0x00, 0x00, 0x01, 0x00},
      {0x92, 0x00, 0x44, 0xAC, 0x00, 0x00},  // 44100 Hz
      {0x70, 0x95, 0x00, 0x00, 0x00, 0x01},  // looping, from sample 1
      {0x72, 0x66},                          // loop back to the 72
  });
  VgmFile file(data);
  file.LoopAt(0x40 + data.size() - 2);
  const auto writes = PlayPaced(file.bytes, 21 * kMsPerSample);
  ASSERT_GE(writes.size(), 20u);
  for (std::uint32_t i = 0; i < 20; ++i) EXPECT_EQ(writes[i], Dac(i + 1, 0x30 + i % 2)) << i;
}

TEST_F(VgmPcmTest, ATickFarBehindTheSongIsNotedAndTheSongKeepsItsTime) {
  Bytes frames;
  for (int i = 0; i < 100; ++i)
    frames.insert(frames.end(), {0x50, static_cast<std::uint8_t>(0x90 | (i & 0x0F)), 0x62});
  frames.push_back(0x66);
  ASSERT_EQ(player_.LoadBytes(VgmFile(frames).bytes).code(), 0);
  ASSERT_EQ(player_.Start(0).code(), 0);
  const double frame = 1000.0 / 60;
  EXPECT_NEAR(player_.Tick(0.0), frame, 1e-9);
  EXPECT_NEAR(player_.Tick(10.0), frame - 10.0, 1e-9);
  EXPECT_FALSE(player_.fell_behind()) << "on time";
  // 600 ms late: what is due runs at once, and the next wait ends on the song's own time
  // (610 ms in, the frame at 616.67 ms is next).
  EXPECT_NEAR(player_.Tick(600.0), 37 * frame - 610.0, 1e-6);
  EXPECT_TRUE(player_.fell_behind());
  ASSERT_EQ(player_.Start(0).code(), 0);
  EXPECT_FALSE(player_.fell_behind());
}

TEST_F(VgmPcmTest, FarBehindPcmIsLeftOutAndEveryOtherWriteIsMade) {
  Bytes pcm(100);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(i);
  Bytes data = DataBlock(0x00, pcm);
  data.insert(data.end(), {0x90, 0x00, 0x02, 0x00, 0x2A, 0x91, 0x00, 0x00, 0x01, 0x00,  // a stream too
                           0x92, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x95, 0x00, 0x00, 0x00, 0x00});
  for (int i = 0; i < 100; ++i) data.push_back(0x81);  // a DAC byte a sample
  data.insert(data.end(), {0x52, 0x28, 0xF0, 0x62, 0x52, 0x28, 0x00, 0x66});
  const auto log = test::InstallRecordingDevice(devices_);
  ASSERT_EQ(player_.LoadBytes(VgmFile(data).bytes).code(), 0);
  ASSERT_EQ(player_.Start(0).code(), 0);
  log->clear();
  // One second late from the start, past the song's end: every PCM write is long overdue and
  // left out, the key-on and key-off are made.
  EXPECT_EQ(player_.Tick(1000.0), -1.0);
  std::vector<test::RegWrite> writes = log->Writes();
  EXPECT_EQ(writes, (std::vector<test::RegWrite>{{kOpn2, 0, 0, 0x28, 0xF0}, {kOpn2, 0, 0, 0x28, 0x00}}));
  EXPECT_TRUE(player_.fell_behind());
}

using test::Gzip;

TEST_F(VgmPcmTest, GzipFilesPlayAsTheFileTheyHoldWhateverTheirName) {
  const VgmFile plain(Cat({DataBlock(0x00, {0x55}), {0x50, 0x9F, 0x80, 0x62, 0x66}}));
  const auto expected = PlayPaced(plain.bytes);
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(PlayPaced(Gzip(plain.bytes)), expected);
  const Bytes gz = Gzip(plain.bytes);
  for (const char* name : {"song.vgz", "song.vgm"}) {
    ASSERT_TRUE(Offer(test::WriteTempFile(name, gz))) << name;
    EXPECT_TRUE(slot_.refusal.detail().empty());
  }
}

TEST_F(VgmPcmTest, BrokenGzipIsRefusedWithItsReason) {
  Bytes corrupt = Gzip(VgmFile({0x66}).bytes);
  corrupt[corrupt.size() / 2] ^= 0xFF;
  const Bytes not_vgm = Gzip(Bytes(100, 'x'));
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"corrupt.vgz", corrupt, "gzip data is corrupt"},
      {"cut.vgz", Bytes(corrupt.begin(), corrupt.begin() + 12), "gzip data is truncated"},
      {"other.vgz", not_vgm, "the gzip data holds no VGM file"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Offer(test::WriteTempFile(c.name, c.bytes))) << c.name;
    EXPECT_EQ(slot_.refusal.detail(), c.reason) << c.name;
  }
  EXPECT_FALSE(Offer(test::WriteTempFile("plain.txt", Bytes(100, 'x'))));
  // A new file, a new answer: a file no player reads is named by its first bytes.
  EXPECT_EQ(slot_.refusal.detail(), "not a VGM file (starts with 78 78 78 78)");
  EXPECT_TRUE(Offer(test::WriteTempFile("fine.vgm", VgmFile({0x66}).bytes)));
  EXPECT_TRUE(slot_.refusal.detail().empty());
}

void PutGd3(VgmFile& file, const std::vector<std::u16string>& strings) {
  Bytes text;
  for (const std::u16string& s : strings) {
    for (char16_t u : s) text.push_back(u & 0xFF), text.push_back(u >> 8);
    text.push_back(0), text.push_back(0);
  }
  const std::size_t at = file.bytes.size();
  file.Set32(0x14, static_cast<std::uint32_t>(at - 0x14));
  for (const char c : {'G', 'd', '3', ' ', '\0', '\1', '\0', '\0'})
    file.bytes.push_back(static_cast<std::uint8_t>(c));
  file.Set32(at + 8, static_cast<std::uint32_t>(text.size()));
  file.bytes.insert(file.bytes.end(), text.begin(), text.end());
}

std::string InfoOf(const VgmFile& file) {
  hw::DeviceTable devices;
  VgmPlayer player(devices);
  EXPECT_EQ(player.LoadBytes(file.bytes).code(), 0);
  char info[kInfoTextSize];
  player.Describe(DescribeInfo, info);
  return info;
}

TEST_F(VgmPcmTest, DescriptionTellsTagsChipsLengthsAndWhatIsNotPlayed) {
  VgmFile file(Cat({DataBlock(0x80, {0, 0, 0, 0, 0, 0, 0, 0}), {0x90, 0x01, 0x04, 0x00, 0x00, 0x62, 0x66}}),
               0x171);
  file.Set32(0x34, 0x100 - 0x34);
  file.bytes.resize(0x100, 0);
  file.bytes.insert(file.bytes.end(), file.bytes.begin() + 0x40, file.bytes.begin() + 0x40);
  VgmFile full(Cat({DataBlock(0x80, {0, 0, 0, 0, 0, 0, 0, 0}), {0x90, 0x01, 0x04, 0x00, 0x00, 0x62, 0x66}}),
               0x171);
  // Header of 0x100 bytes: the data start at 0x100.
  Bytes header(full.bytes.begin(), full.bytes.begin() + 0x40);
  header.resize(0x100, 0);
  Bytes body(full.bytes.begin() + 0x40, full.bytes.end());
  VgmFile f;
  f.bytes = header;
  f.bytes.insert(f.bytes.end(), body.begin(), body.end());
  f.Set32(0x34, 0x100 - 0x34)
      .Set32(0x0C, 3579545 | (1u << 30))
      .Set32(0x2C, 7670453)
      .Set32(0x38, 4000000)
      .Set32(0x18, 44100 * 154)
      .Set32(0x20, 44100 * 110)
      .LoopAt(0x100);
  PutGd3(f, {u"Green Hill", u"", u"", u"ソニック", u"Mega Drive", u"", u"", u"中村", u"1991", u"us", u""});
  EXPECT_EQ(InfoOf(f),
            "[VGM]\r\n"
            "Track: Green Hill\r\n"
            "Game: ソニック\r\n"
            "System: Mega Drive\r\n"
            "Author: 中村\r\n"
            "Date: 1991\r\n"
            "Ripper: us\r\n"
            "Chips: 2\u00D7 SN76489 3.58 MHz, YM2612 7.67 MHz\r\n"
            "Not played (no board carries them): SegaPCM 4.00 MHz\r\n"
            "Length: 2:34 (loop 1:50)\r\n"
            "ROM or RAM data block stepped over: no board carries its chip\r\n"
            "DAC stream to SegaPCM not played\r\n");

  VgmFile broken({0x66});
  PutGd3(broken, {u"only one"});
  EXPECT_EQ(InfoOf(broken), "[VGM]\r\nGD3 tag ignored: its texts are not all ended within its length\r\n");
}

TEST_F(VgmPcmTest, ALongDescriptionIsCutAtACharacterInItsBuffer) {
  VgmFile file({0x66});
  const std::u16string long_text(400, u'ソ');  // 1200 bytes of UTF-8 each, cut to 255 per tag
  PutGd3(file, std::vector<std::u16string>(11, long_text));
  const std::string info = InfoOf(file);
  EXPECT_LT(info.size(), kInfoTextSize);
  EXPECT_NE(info.find("Ripper: "), std::string::npos);
  // Every line is whole UTF-8: a tag is cut between characters.
  for (std::size_t at = info.find("Track: ") + 7; info[at] != '\r'; at += 3) {
    ASSERT_EQ(info.compare(at, 3, "ソ"), 0) << at;
  }
}

}  // namespace
}  // namespace tamblor::core
