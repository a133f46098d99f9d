// The emulated FTDI bus behind the real board set-up: the boards open its devices as USB ones,
// and the chips their settings place sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/emu/audio_out.h"
#include "player/emu/board_settings.h"
#include "player/emu/emulated_ftdi.h"
#include "player/hw/board_config.h"
#include "player/hw/device_table.h"
#include "tests/emu/signal.h"
#include "tests/support/ftdi_test_bus.h"
#include "tests/support/test_system.h"

namespace tamblor::emu {
namespace {

class EmulatedBus : public testing::Test {
 protected:
  void SetUp() override {
    bus_ = &static_cast<EmulatedFtdiBus&>(context_.ftdi());
    bus_->SetClock([this] { return now_; });
    bus_->SetNotify([this](const std::string& line) { notes_.push_back(line); });
  }
  void TearDown() override {
    devices_.CloseAll();
    devices_.Clear();
  }
  // The AY8910 channel A at period 254, sent at the bus time now_.
  void PlayAyTone() {
    for (auto [reg, v] : std::initializer_list<std::pair<int, int>>{{7, 0x3E}, {0, 254}, {1, 0}, {8, 15}}) {
      devices_.WriteAll(hw::chip::AY8910, 0, 0, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(v));
    }
    devices_.FlushAll();
  }
  std::vector<float> Render(double seconds) {
    std::vector<Frame> out(static_cast<std::size_t>(seconds * bus_->output_rate()));
    bus_->Render(out.data(), out.size());
    std::vector<float> left;
    for (const Frame& f : out) left.push_back(f.left);
    return left;
  }

  tamblor::test::SettingsDir dir_;
  hw::Context context_{dir_.location(), [](hw::Context& c) {
                         return std::make_unique<EmulatedFtdiBus>(c, std::vector<std::string>{"EMULATED0"},
                                                                  "");
                       }};
  hw::DeviceTable devices_;
  EmulatedFtdiBus* bus_ = nullptr;
  double now_ = 0;
  std::vector<std::string> notes_;
};

TEST_F(EmulatedBus, ChipsOfTheSettingsSoundAndTheOthersAreNamedOnce) {
  dir_.Write("Tamblor.ini", "[Interface]\r\nBrisko=1\r\n");
  dir_.Write("interface.ini", "[Brisko-1]\r\nOUT_AY8910_1 =4\r\nOUT_YMF271_1 =8\r\nOUT_YMF271_2 =16\r\n");
  hw::SetUpBoards(context_, devices_);
  ASSERT_EQ(devices_.count(), 1);
  devices_.ResetAll();  // a second Reset does not report again
  now_ = 0.1;
  PlayAyTone();
  EXPECT_EQ(
      notes_,
      (std::vector<std::string>{"tamblor: emulated Brisko-1: not emulated, silent: YMF271 1, YMF271 2"}));
  const auto s = Render(0.6);
  EXPECT_LT(test::Rms(s, 0, 4000), 1e-4);  // nothing before 0.1 s
  EXPECT_NEAR(test::ZeroCrossingFrequency(test::Slice(s, 8000, s.size()), 44100), 440.4, 1.0);
  EXPECT_EQ(bus_->counters().timing_drops, 0u);
  // Lost: the volume-off writes of the two Resets to the SN76489 slots 1 and 2, which no chip
  // is on; the reset pattern's own pulse is no write.
  EXPECT_EQ(bus_->counters().lost_writes, 16u);
  // The board's reset pattern drives the chips' reset line: silence follows.
  now_ = 0.6;
  devices_.ResetAll();
  const auto after = Render(0.5);
  EXPECT_LT(test::Rms(after, 15000, after.size()), 1e-3);
}

TEST_F(EmulatedBus, AnExplicitChipListReplacesTheSlots) {
  dir_.Write("Tamblor.ini", "[Interface]\r\nUbrin=1\r\n");
  dir_.Write("interface.ini",
             "[Ubrin-1]\r\nOUT_AY8910_1 =4\r\nEmuChips=AY8910/YM2149:4@3579545,YMF271:2\r\n");
  hw::SetUpBoards(context_, devices_);
  ASSERT_EQ(devices_.count(), 1);
  PlayAyTone();
  EXPECT_EQ(notes_, (std::vector<std::string>{"tamblor: emulated Ubrin-1: not emulated, silent: YMF271 1"}));
  // Twice the standard clock: an octave up.
  const auto s = Render(0.5);
  EXPECT_NEAR(test::ZeroCrossingFrequency(test::Slice(s, 4410, s.size()), 44100), 880.8, 2.0);
}

// In virtual time a Write whose bytes keep the wire busy more than DRAIN_AHEAD past the clock
// waits until the wire is that close to free (the clock moves on there); a short one does not.
TEST_F(EmulatedBus, AWriteThatFillsTheWireFarAheadWaitsForIt) {
  dir_.Write("Tamblor.ini", "[Interface]\r\nBrisko=1\r\n");
  dir_.Write("interface.ini", "[Brisko-1]\r\nOUT_AY8910_1 =4\r\n");
  auto waits_made = std::make_shared<std::vector<double>>();  // the bus outlives the test body
  bus_->SetDrain([this, waits_made](double until) {
    waits_made->push_back(until);
    now_ = until;
  });
  std::vector<double>& waits = *waits_made;
  hw::SetUpBoards(context_, devices_);
  waits.clear();
  now_ = 1.0;
  PlayAyTone();
  EXPECT_TRUE(waits.empty());
  // 3000 writes of 28 bytes at 921 600 bytes a second: 91 ms on the wire.
  for (int i = 0; i < 3000; ++i) devices_.WriteAll(hw::chip::AY8910, 0, 0, 0, static_cast<std::uint8_t>(i));
  devices_.FlushAll();
  ASSERT_FALSE(waits.empty());
  EXPECT_TRUE(std::is_sorted(waits.begin(), waits.end()));
  const double wire_end = bus_->board(0)->wire_free_at();
  EXPECT_GT(wire_end, 1.08);
  EXPECT_NEAR(waits.back(), wire_end - EmulatedFtdiBus::DRAIN_AHEAD, 0.002);
}

// On its own clock the bus reads the machine's none for a Write that nothing makes wait; a stalled
// Write and one that fills a draining link still take their time on the link.
TEST_F(EmulatedBus, WritesThatTheLinkMakesWaitStillWaitInVirtualTime) {
  struct Case {
    bool draining;
    std::uint32_t stall_ms;
    std::uint32_t bytes;
    double took_at_least_ms;
  };
  // 46 336 bytes at 921 600 bytes a second: 50 ms on the wire, less the chip's 256-byte buffer.
  for (const Case c : {Case{false, 40, 8, 40}, Case{true, 0, 46336, 49}, Case{false, 0, 46336, 0}}) {
    hw::FtdiHandle h = hw::kNoHandle;
    ASSERT_EQ(bus_->Open(0, &h), 0);
    ASSERT_EQ(bus_->SetBitMode(h, 0xFF, 1), 0);  // asynchronous bit-bang, as the boards set it
    bus_->SetDraining(c.draining);
    if (c.stall_ms > 0) bus_->StallNth(bus_->CallCount(hw::FtdiCall::Write) + 1, c.stall_ms);
    const std::vector<std::uint8_t> bytes(c.bytes, 0xFF);
    std::uint32_t written = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bus_->Write(h, bytes.data(), c.bytes, &written), 0);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(written, c.bytes);
    EXPECT_GE(took.count(), c.took_at_least_ms) << c.draining << " " << c.stall_ms;
    EXPECT_EQ(bus_->Close(h), 0);
  }
}

TEST(ChipList, ItemsAndTheirErrors) {
  std::string error;
  const auto list = ParseChipList(" YM2413/VRC7:1, S76489/SG:130 ,YMF262:2@14318180", &error);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0], Place(hw::chip::YM2413, 1, "VRC7"));
  EXPECT_EQ((*list)[1], Place(hw::chip::S76489, 130, "SG"));
  EXPECT_EQ((*list)[2].clock, 14318180.0);
  for (const char* bad :
       {"YM2413", "YM2413:0", "YM2413:256", "YM9999:1", "AY8910/SG:1", "YM2413:1@", "YM2413:x"}) {
    EXPECT_FALSE(ParseChipList(bad, &error)) << bad;
  }
  EXPECT_EQ(error, "\"YM2413:x\" is not NAME[/VARIANT]:VALUE[@CLOCK]");
}

}  // namespace
}  // namespace tamblor::emu

namespace tamblor::emu {
namespace {

// The sound thread renders while the playback thread writes: what it records sounds the tone.
TEST(EmulatedBusThreads, LiveSoundRendersWhileBoardsWrite) {
  tamblor::test::SettingsDir dir;
  dir.Write("Tamblor.ini", "[Interface]\r\nBrisko=1\r\n");
  dir.Write("interface.ini", "[Brisko-1]\r\nOUT_AY8910_1 =4\r\n");
  const std::string wav = dir.path() + "/heard.wav";
  tamblor::test::SetEnvironment("PULSE_SERVER", (dir.path() + "/no-server").c_str());
  std::vector<std::string> notes;
  {
    hw::Context context(dir.location(), [&notes, &wav](hw::Context& c) {
      auto bus = std::make_unique<EmulatedFtdiBus>(c, std::vector<std::string>{"EMULATED0"}, "");
      bus->SetNotify([&notes](const std::string& line) { notes.push_back(line); });
      bus->PlayLive(wav);
      return bus;
    });
    hw::DeviceTable devices;
    hw::SetUpBoards(context, devices);
    std::thread player([&devices] {
      for (int i = 0; i < 30; ++i) {
        devices.WriteAll(hw::chip::AY8910, 0, 0, 7, 0x3E);
        devices.WriteAll(hw::chip::AY8910, 0, 0, 0, 254);
        devices.WriteAll(hw::chip::AY8910, 0, 0, 8, 15);
        devices.FlushAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    player.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    devices.CloseAll();
    devices.Clear();
  }  // the context, its bus and the bus's sound thread end here
  tamblor::test::UnsetEnvironment("PULSE_SERVER");
  ASSERT_FALSE(notes.empty());
  EXPECT_NE(notes[0].find("no audio server"), std::string::npos);
  const auto frames = ReadSoundFile(wav, nullptr);
  ASSERT_TRUE(frames);
  std::vector<float> left;
  for (const Frame& f : *frames) left.push_back(f.left);
  EXPECT_GT(test::Rms(left), 0.01);
  EXPECT_NEAR(test::ZeroCrossingFrequency(left, 44100), 440.4, 5.0);
}

}  // namespace
}  // namespace tamblor::emu

namespace tamblor::emu {
namespace {

// The backend the environment names keeps its lines in the context's sink, for a window's start-up
// report.
TEST(EmulatedBackend, StartupNotesForTheReport) {
  tamblor::test::SettingsDir dir;
  dir.Write("Tamblor.ini", "[Interface]\r\nBrisko=1\r\n");
  dir.Write("interface.ini", "[Brisko-1]\r\nOUT_YMF271_1 =1\r\n");
  tamblor::test::SetEnvironment("TAMBLOR_FTDI", "emulated");
  tamblor::test::SetEnvironment("PULSE_SERVER", (dir.path() + "/no-server").c_str());
  std::vector<hw::Message> messages;
  std::string report;
  {
    const auto context = ContextFromEnvironment(dir.location());
    hw::DeviceTable devices;
    report = hw::SetUpBoards(*context, devices).report;
    messages = context->messages().Take();
    devices.CloseAll();
    devices.Clear();
  }
  tamblor::test::UnsetEnvironment("TAMBLOR_FTDI");
  tamblor::test::UnsetEnvironment("PULSE_SERVER");
  EXPECT_EQ(report, "[Brisko]\r\nO\r\n[Ubrin]\r\n");
  const hw::Message note{"tamblor: emulated Brisko-1: not emulated, silent: YMF271 1", true};
  EXPECT_NE(std::find(messages.begin(), messages.end(), note), messages.end());
}

}  // namespace
}  // namespace tamblor::emu
