#include "player/cli/render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "player/cli/cli_commands.h"
#include "player/cli/console.h"
#include "player/cli/export.h"
#include "player/cli/file_output.h"
#include "player/cli/song_file.h"
#include "player/cli/stop_signals.h"
#include "player/cli/text_output.h"
#include "player/core/virtual_time.h"
#include "player/emu/audio_out.h"
#include "player/emu/board_settings.h"
#include "player/emu/emulated_ftdi.h"
#include "player/hw/board_config.h"
#include "player/hw/board_settings.h"
#include "player/hw/device_table.h"
#include "player/hw/ini_store.h"
#include "player/players/player_set.h"
#include "player/players/session_player.h"

namespace tamblor::cli {
namespace {

constexpr auto kProgressEvery = std::chrono::milliseconds(250);
constexpr std::uint32_t kTicksPerClockLook = 256;
constexpr int kRenderDevices = 16;  // the boards the settings may name

// The register writes of each chip type.
using WriteCounts = std::array<std::uint64_t, hw::kChipTypeCount>;

// A device beside the boards that counts the register writes of each chip type into counts.
class WriteCounter final : public hw::SoundDevice {
 public:
  explicit WriteCounter(std::shared_ptr<WriteCounts> counts) : counts_(std::move(counts)) {}
  std::uint8_t Open(std::uint8_t) override { return 0; }
  void Close() override {}
  void Reset() override {}
  void Write(hw::ChipType chip_type, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {
    if (chip_type < counts_->size()) ++(*counts_)[chip_type];
  }
  void Flush() override {}
  void GetName(char* dest) override { std::snprintf(dest, 20, "Count"); }

 private:
  std::shared_ptr<WriteCounts> counts_;
};

// The file at the first look: its header (for the default board), the chips it uses, an MML
// source's compiled bytes.
struct FirstLook {
  bool ok = false;
  ExportHeader header;
  format::ChipSet used;
  std::vector<std::uint8_t> compiled;
};

FirstLook LookAtFile(const RenderOptions& options) {
  FirstLook look;
  hw::DeviceTable none;
  players::PlayerSet players(none);
  core::PlayerSlot slot;
  SongFile song = OpenSongFile(players, slot, options.path, options.force);
  if (!song.player) return look;
  const core::FileFormat format = song.player->format();
  look.used = song.player->ChipTypesUsed();
  look.compiled = std::move(song.compiled);
  core::CallUnload(slot);  // before the header is read: one copy of a long file at a time
  look.header = look.compiled.empty() ? ExportClocks(options.path.c_str(), format)
                                      : ExportClocks(look.compiled, format);
  look.ok = true;
  return look;
}

// Names each chip of the file the boards do not sound, with the count of its writes; true when
// none of the file's chips is heard.
bool SayChipsNotHeard(const std::string& path, const format::ChipSet& used,
                      const std::vector<emu::NotHeard>& silent, const WriteCounts& counts) {
  for (const emu::NotHeard& chip : silent) {
    std::fprintf(stderr, "tamblor-cli: %s: %s: %s, not heard (%llu writes)\n", OneLineName(path).c_str(),
                 std::string(hw::kChipNames[chip.type]).c_str(), chip.reason.c_str(),
                 static_cast<unsigned long long>(counts[chip.type]));
  }
  return used.any() && silent.size() == used.count();
}

void ShowProgress(double done, double total, bool final) {
  if (!IsTerminal(stderr)) return;
  std::fprintf(stderr, "\rrender: %7.1f s of %.1f s%s", done, total, final ? "\n" : "");
  std::fflush(stderr);
}

// Appends the bus's sound up to board time `seconds` to file, leaving out the frames before
// first_frame (they are rendered all the same, so that the chips reach that moment as they would
// have sounded it); false when a write failed. Unless `to_the_end`, only whole chunks are made and
// the rest waits for a later call: the boards keep the writes received meanwhile with their
// moments, so the sound is the same, and a song that Ticks every few samples (a DAC played through
// waits) does not run every chip for a few samples a Tick.
bool SoundUpTo(emu::EmulatedFtdiBus& bus, double seconds, std::uint64_t first_frame, emu::SoundFile& file,
               bool to_the_end) {
  static thread_local std::vector<emu::Frame> chunk(emu::EmulatedBoard::CHUNK);
  const auto target = static_cast<std::uint64_t>(std::llround(seconds * bus.output_rate()));
  std::uint64_t done = bus.rendered_frames();
  while (done < target && (to_the_end || target - done >= chunk.size())) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(target - done, chunk.size()));
    bus.Render(chunk.data(), n);
    const std::uint64_t skipped = first_frame > done ? std::min<std::uint64_t>(first_frame - done, n) : 0;
    if (skipped < n && !file.Append(chunk.data() + skipped, n - static_cast<std::size_t>(skipped)))
      return false;
    done += n;
  }
  return true;
}

// The render's virtual time: the moment of the Tick being made, and the moment until which the
// last Write that filled its wire far ahead waited (as a Write to a real link waits); the bus's
// clock is the later of the two.
struct RenderClock {
  double tick_ms = 0;
  double drained_ms = 0;
  double bus_ms() const { return std::max(tick_ms, drained_ms); }
};

// Plays the started player in virtual time as the export does, and writes the sound up to each
// Tick's moment (and up to each wait for a wire) from options.start_seconds on. Returns where the
// sound ends, in ms.
double PlayIntoFile(core::Player& player, emu::EmulatedFtdiBus& bus, RenderClock& clock,
                    const RenderOptions& options, emu::SoundFile& file, bool& write_failed) {
  const double from = options.start_seconds;
  const auto first_frame = static_cast<std::uint64_t>(std::llround(from * bus.output_rate()));
  // --seconds counts the sound written.
  const double seconds = from + options.seconds;
  const double limit_ms = seconds * 1000.0;
  auto last_shown = std::chrono::steady_clock::now();
  std::uint32_t ticks = 0;
  double looked_ms = 0;  // the sound's moment when the machine's clock was last looked at
  bool stopped = false;
  // No write can reach a moment before the clock any more: the sound up to it is final.
  bus.SetDrain([&](double until) {
    clock.drained_ms = std::min(std::max(clock.drained_ms, until * 1000.0), limit_ms);
    if (!write_failed && !SoundUpTo(bus, clock.drained_ms / 1000.0, first_frame, file, false))
      write_failed = true;
  });
  core::VirtualTimeListener listener;
  listener.before_tick = [&](double tick_ms, double) {
    stopped = StopSignal() != 0;  // the caller removes what was written
    if (stopped || write_failed || !(tick_ms < limit_ms)) return false;
    clock.tick_ms = tick_ms;
    return true;
  };
  listener.after_tick = [&](double next_ms) {
    clock.tick_ms = std::min(next_ms, limit_ms);
    if (write_failed || !SoundUpTo(bus, clock.bus_ms() / 1000.0, first_frame, file, false)) {
      write_failed = true;
      return false;
    }
    // The machine's clock is looked at every few hundred Ticks (a DAC song makes thousands a
    // second of sound) or every second of sound.
    if (++ticks % kTicksPerClockLook == 0 || clock.bus_ms() - looked_ms >= 1000.0) {
      looked_ms = clock.bus_ms();
      if (std::chrono::steady_clock::now() - last_shown >= kProgressEvery) {
        last_shown = std::chrono::steady_clock::now();
        ShowProgress(clock.bus_ms() / 1000.0, seconds, false);
      }
    }
    return true;
  };
  const core::VirtualTimeEnd end = core::PlayInVirtualTime(player, listener);
  bus.SetDrain({});
  if (write_failed || stopped) return clock.bus_ms();
  const double end_ms = end.song_ended ? std::max(end.now_ms, clock.drained_ms) : limit_ms;
  write_failed = !SoundUpTo(bus, end_ms / 1000.0, first_frame, file, true);
  ShowProgress(end_ms / 1000.0, seconds, true);
  return end_ms;
}

}  // namespace

std::vector<emu::ChipPlacement> DefaultBoardChips(const ExportHeader& header) {
  std::vector<emu::ChipPlacement> chips = emu::DefaultPlacements(true);
  for (emu::ChipPlacement& p : chips) {
    p.clock = header.clocks[p.type] & format::vgm::kClockMask;
    const std::uint8_t variant = header.variants[p.type];
    if (variant != 0) p.variant = std::string(format::ChipInfo(p.type).variants[variant - 1].name);
  }
  // A chip of the file that has no emulator sits on the board too, so that the board names it as
  // silent rather than its writes going nowhere unsaid.
  std::uint8_t value = 0;
  for (const emu::ChipPlacement& p : chips) value = std::max<std::uint8_t>(value, p.value & 0x7F);
  for (hw::ChipType t = 0; t < hw::kChipTypeCount; ++t) {
    if (header.clocks[t] != 0 && !emu::IsEmulated(t)) chips.push_back(emu::Place(t, ++value));
  }
  return chips;
}

hw::BoardValues DefaultRenderBoard(const std::vector<emu::ChipPlacement>& chips) {
  hw::BoardValues board = hw::DefaultBoardValues(hw::BoardKind::Brisko, 0);
  std::string list;
  for (const emu::ChipPlacement& p : chips) {
    auto& selects = board.chip_selects[p.type];
    if (selects.size() <= p.number) selects.resize(p.number + 1u, 0);
    selects[p.number] = p.value;
    if (!list.empty()) list += ",";
    list += std::string(hw::kChipNames[p.type]) + (p.variant.empty() ? "" : "/" + p.variant) + ":" +
            std::to_string(p.value);
    if (p.clock > 0) list += "@" + std::to_string(static_cast<long long>(p.clock));
  }
  board.emu_chips = list;
  return board;
}

std::string DefaultBoardSettings(const std::vector<emu::ChipPlacement>& chips) {
  return hw::SectionText(DefaultRenderBoard(chips));
}

int RunRender(const hw::Context& process, const RenderOptions& options) {
  const char* path = options.path.c_str();
  if (RefuseOutputThatIsInput(options.path, options.out)) return kExitRefused;
  // The file's header decides the default board's clocks: a first look tells its format (and
  // compiles an MML source, once). The song is loaded again once the boards are there, since a
  // player's Load may already set chips up.
  FirstLook look = LookAtFile(options);
  if (!look.ok) return kExitRefused;
  // The sound goes to a temporary beside the output, which takes its name only when whole: a
  // render that fails or is stopped leaves an existing file as it was.
  format::OutputFile output(StopRequested());
  if (!OpenOutput(output, options.out)) return kExitRefused;
  std::string why;
  auto file = emu::SoundFile::CreateOnDescriptor(output.descriptor(), options.out,
                                                 emu::EmulatedBoard::DEFAULT_RATE, &why);
  if (!file) {
    std::fprintf(stderr, "tamblor-cli: %s: cannot write the file (%s)\n", OneLineName(options.out).c_str(),
                 why.c_str());
    return kExitRefused;
  }
  RenderClock clock;
  // The render's own context: the emulated bus on the virtual clock, the process's settings folder.
  hw::Context context(process.settings(), [&clock](hw::Context& c) {
    std::vector<std::string> serials;
    for (int i = 0; i < kRenderDevices; ++i) serials.push_back("EMULATED" + std::to_string(i));
    auto bus = std::make_unique<emu::EmulatedFtdiBus>(c, std::move(serials), "");
    bus->SetClock([&clock] { return clock.bus_ms() / 1000.0; });
    return bus;
  });
  emu::EmulatedFtdiBus& bus = static_cast<emu::EmulatedFtdiBus&>(context.ftdi());
  hw::DeviceTable devices;
  const hw::BoardSetUp setup =
      options.use_settings
          ? hw::SetUpBoards(context, devices)
          : hw::SetUpBoardsFromValues(context, devices, {DefaultRenderBoard(DefaultBoardChips(look.header))});
  ShowBoardMessages(context);
  const std::vector<emu::NotHeard> silent = emu::ChipsNotHeard(look.used, setup.OpenedValues());
  // The table owns its devices until it is cleared: the counts are kept beside it.
  auto counted = std::make_shared<WriteCounts>();
  devices.Fill(std::make_unique<WriteCounter>(counted), 0);
  players::PlayerSet players(devices);
  // In virtual time, as the export plays: the same sound however fast the machine is.
  for (core::Player* p : players.all()) p->set_tick_slice_time({});
  core::PlayerSlot table;
  SongFile song;
  if (!setup.opened.empty()) {
    song = look.compiled.empty() ? OpenSongFile(players, table, options.path, options.force)
                                 : LoadCompiledSong(players, table, std::move(look.compiled));
  }
  core::Player* const player = song.player;
  if (!player) {
    std::fprintf(stderr, "tamblor-cli: no emulated board could be opened\n");
    devices.CloseAll();
    devices.Clear();
    return kExitRefused;
  }

  // The song as a session plays it, for its fade: the mix fades after the last pass.
  players::SessionPlayer session_song(table, nullptr);
  session_song.SetFadeSeconds(options.fade_seconds);
  session_song.SetOutputFade({[&bus](double s) { bus.BeginFade(s); }, [&bus] { bus.EndFade(); }});
  session_song.SetLoopLimit(options.loops);
  int status = kExitDone;
  if (const core::Result started = session_song.Start(options.song); !started.ok()) {
    std::fprintf(stderr, "tamblor-cli: %s: %s\n", OneLineName(path).c_str(),
                 core::SongCannotBePlayed(options.song, started).c_str());
    status = kExitRefused;
  }
  bool write_failed = false;
  const double end_ms =
      status == kExitDone ? PlayIntoFile(session_song, bus, clock, options, *file, write_failed) : 0;
  const emu::BoardCounters board_counts = bus.counters();
  devices.CloseAll();
  devices.Clear();
  core::CallUnload(table);
  if (status != kExitDone) return status;  // no sound file for a song that did not play
  const bool finished = file->Finish();
  if (StopSignal() != 0) return ReportNotWritten(output, options.out);
  if (write_failed || !finished) return ReportNotWritten(output, options.out, file->failure());
  ShowBoardMessages(context);
  // A silent file is never a success: without --force it is not written.
  if (SayChipsNotHeard(options.path, look.used, silent, *counted) && !options.force) {
    std::fprintf(
        stderr,
        "tamblor-cli: %s: none of the file's chips is heard; %s not written (--force writes the silence "
        "anyway)\n",
        OneLineName(path).c_str(), OneLineName(options.out).c_str());
    output.Abort();
    return kExitRefused;
  }
  if (!output.Commit()) return ReportNotWritten(output, options.out);
  std::printf("%s: %.2f s of sound, %llu chip writes", OneLineName(options.out).c_str(),
              std::max(end_ms / 1000.0 - options.start_seconds, 0.0),
              static_cast<unsigned long long>(board_counts.chip_writes));
  if (board_counts.lost_writes)
    std::printf(", %llu to no chip", static_cast<unsigned long long>(board_counts.lost_writes));
  if (board_counts.timing_drops)
    std::printf(", %llu dropped for their timing",
                static_cast<unsigned long long>(board_counts.timing_drops));
  std::printf("\n");
  return kExitDone;
}

}  // namespace tamblor::cli
