// The emulated FTDI bus (TAMBLOR_FTDI=emulated[:N]): the virtual bus's devices, dumps and failure
// injection, with an emulated board behind each device. Every byte of a Write is a line state at
// its moment on the wire: the time of the call plus its place in the block at the device's byte
// rate (in bit-bang mode libftdi1 clocks the bytes out at 4 times the baud rate set: 921 600
// bytes a second at the boards' 230400), after the bytes still on the wire. Which board kind and
// chips a device emulates, it takes from the values of the board that holds it open, as the
// board set-up read them (the context's DeviceBoards; board_settings.h).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/emu/emulated_board.h"
#include "player/hw/context.h"
#include "player/hw/ftdi_virtual.h"

namespace tamblor::emu {

class LiveSound;

class EmulatedFtdiBus final : public hw::VirtualFtdiBus {
 public:
  // Seconds of board time; by default since the bus was made.
  using Clock = std::function<double()>;
  // Lines for the user: the chips of a board that have no emulator, a malformed chip list.
  using Notify = std::function<void(const std::string&)>;

  // Its lines for the user go to the context's message sink unless SetNotify names another place.
  EmulatedFtdiBus(hw::Context& context, std::vector<std::string> serials, const std::string& dump_dir,
                  int output_rate = EmulatedBoard::DEFAULT_RATE);
  ~EmulatedFtdiBus() override;

  void SetClock(Clock clock);
  // For a clock in virtual time: a Write that leaves its board's wire busy for more than
  // DRAIN_AHEAD seconds past the clock returns, as a Write to a real link would, only once the
  // wire is that close to free: drain(moment) is called (outside the bus's lock) with that moment,
  // and the caller moves its clock on to it. The writes queued for the wire stay few. Set while
  // no Write runs.
  using Drain = std::function<void(double seconds)>;
  static constexpr double DRAIN_AHEAD = 0.05;
  void SetDrain(Drain drain);
  void SetNotify(Notify notify);
  // Plays what the boards sound on the audio server (and into wav_path when not empty), from the
  // moment the first board opens a device on: a program that only lists the devices stays quiet.
  void PlayLive(const std::string& wav_path);

  hw::FtdiStatus Open(int index, hw::FtdiHandle* handle) override;
  hw::FtdiStatus SetBaudRate(hw::FtdiHandle handle, std::uint32_t rate) override;
  hw::FtdiStatus Write(hw::FtdiHandle handle, const std::uint8_t* bytes, std::uint32_t count,
                       std::uint32_t* written) override;

  // The next frames of all boards mixed, written over out.
  void Render(Frame* out, std::size_t frames);
  // From board time now the mix fades out over seconds (hw::FadeGain), and stays silent after;
  // EndFade gives it its full level again.
  void BeginFade(double seconds);
  void EndFade();
  double rendered_seconds() const;
  std::uint64_t rendered_frames() const;
  int output_rate() const { return output_rate_; }
  // The board behind a device, or nullptr before a board has opened it.
  const EmulatedBoard* board(std::size_t device) const;
  // The level of every emulated chip of every board since the last call.
  std::vector<ChipLevel> TakeChipLevels() const;
  // A chip's channels that can be muted one by one, on whichever board carries it (0: none), and
  // their mutes (bit n: channel n) on every board that carries it.
  int ChannelCount(hw::ChipType type, std::uint8_t number) const;
  void SetMutedChannels(hw::ChipType type, std::uint8_t number, std::uint32_t mask);
  // The counters of all boards together.
  BoardCounters counters() const;
  // Board time now.
  double Now() const;

 private:
  double NowLocked() const;
  struct Device {
    std::unique_ptr<EmulatedBoard> board;
    std::uint64_t values_generation = 0;  // of the board values the board was made from
    double byte_rate = static_cast<double>(hw::kBitBangBytesPerBaud) * hw::kDefaultBitClock;
    bool reported = false;
  };
  Device* DeviceOf(hw::FtdiHandle handle);
  // Makes (or makes again) the board of the device when the values of the board holding it have
  // changed since; the same chips keep playing. Called with lock_ held.
  void TakeBoardValues(std::size_t index);

  hw::Context& context_;
  int output_rate_;
  std::chrono::steady_clock::time_point made_;
  mutable std::mutex lock_;  // guards everything below
  Clock clock_;
  Drain drain_;
  Notify notify_;
  Notify fail_;  // the lines that are failures (a recording that cannot be written)
  std::vector<Device> devices_;
  std::map<hw::FtdiHandle, std::size_t> open_;
  std::uint64_t frames_done_ = 0;
  std::vector<Frame> mix_;
  bool fading_ = false;
  double fade_start_ = 0;  // board time
  double fade_seconds_ = 0;
  bool live_wanted_ = false;
  std::string live_wav_;
  std::unique_ptr<LiveSound> live_;
};

// The maker of the backend that TAMBLOR_FTDI=emulated[:N] selects (for hw::MakeFtdiFromEnvironment):
// an emulated bus playing live (and recording into TAMBLOR_EMU_WAV when set).
hw::EmulatedBusMaker LiveEmulatedBus();
// The context a front end makes at start-up: the settings location given, the FTDI backend that
// TAMBLOR_FTDI names (made on first use; "emulated" plays live).
std::unique_ptr<hw::Context> ContextFromEnvironment(platform::SettingsLocation settings);

}  // namespace tamblor::emu
