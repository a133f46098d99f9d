#include "player/cli/export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "format/byte_order.h"
#include "format/file_reader.h"
#include "format/gzip_data.h"
#include "format/song_bytes.h"
#include "format/velk_format.h"
#include "format/vgm_chips.h"
#include "format/vgm_format.h"
#include "format/vgm_gd3.h"
#include "player/cli/cli_commands.h"
#include "player/cli/file_output.h"
#include "player/cli/song_file.h"
#include "player/cli/stop_signals.h"
#include "player/cli/text_output.h"
#include "player/cli/velk_loop_mark.h"
#include "player/core/vgm_player.h"
#include "player/core/virtual_time.h"
#include "player/hw/device_table.h"
#include "player/players/player_set.h"

namespace tamblor::cli {
namespace {

void MarkLoopOf(void* writer, std::uint64_t sample) {
  static_cast<VgmWriter*>(writer)->MarkLoop(sample);
}

// A VGM header field is there when it lies before the data start (versions before 1.50 have a
// header of 0x40 bytes).
void ReadVgmHeader(const std::vector<std::uint8_t>& f, ExportHeader& header) {
  namespace vgm = format::vgm;
  if (f.size() < vgm::kMinFileSize) return;
  const std::uint8_t* p = f.data();
  const std::uint32_t version = format::ReadU32(p + vgm::kVersionOffset);
  const std::uint64_t header_end = std::min<std::uint64_t>(vgm::DataStart(f), f.size());
  auto present = [&](std::size_t offset, std::size_t size) { return offset + size <= header_end; };

  for (hw::ChipType t = 0; t < hw::kChipTypeCount; ++t) {
    const std::size_t at = format::VgmClockField(t);
    if (present(at, 4)) header.clocks[t] = format::ReadU32(p + at) & ~vgm::kDualChip;
    header.variants[t] = static_cast<std::uint8_t>(format::HeaderVariant(f, header_end, t));
  }
  // Before 1.10 the YM2612 and the YM2151 run on the YM2413's clock field.
  if (version < vgm::kSnFieldsVersion) {
    header.clocks[hw::chip::YM2612] = header.clocks[hw::chip::YM2413];
    header.clocks[hw::chip::YM2151] = header.clocks[hw::chip::YM2413];
  } else if (present(vgm::kSnFeedbackOffset, 3)) {
    header.sn_feedback = format::ReadU16(p + vgm::kSnFeedbackOffset);
    header.sn_shift_width = p[vgm::kSnShiftWidthOffset];
  }
  if (version >= vgm::kSnFlagsVersion && present(vgm::kSnFlagsOffset, 1))
    header.sn_flags = p[vgm::kSnFlagsOffset];
  if (present(vgm::kAyBytesOffset, header.ay_bytes.size())) {
    std::copy_n(p + vgm::kAyBytesOffset, header.ay_bytes.size(), header.ay_bytes.begin());
  }
  if (version >= vgm::kPlaybackFieldsVersion && present(vgm::kLoopModifierOffset, 1)) {
    header.volume_modifier = p[vgm::kVolumeModifierOffset];
    header.loop_base = p[vgm::kLoopBaseOffset];
    header.loop_modifier = p[vgm::kLoopModifierOffset];
  }
  // The GD3 tag goes over as it stands, when it is one.
  const std::size_t gd3_at = vgm::Gd3Position(f);
  if (format::ReadGd3(f, gd3_at).present) {
    const std::size_t length = format::ReadU32(p + gd3_at + format::kGd3LengthOffset);
    header.gd3.assign(f.begin() + static_cast<std::ptrdiff_t>(gd3_at),
                      f.begin() + static_cast<std::ptrdiff_t>(gd3_at + format::kGd3HeaderSize + length));
  }
}

// A Velk file's title and second text (its copyright) become the GD3 tag's track and author.
void ReadVelkTexts(const std::vector<std::uint8_t>& f, ExportHeader& header) {
  if (f.size() < format::kHeaderSize) return;
  auto text = [&f](std::size_t offset) {
    const char* p = reinterpret_cast<const char*>(f.data() + offset);
    return std::string_view(p, strnlen(p, format::kTextSize));
  };
  const std::string_view title = text(format::kTitleOffset);
  const std::string_view copyright = text(format::kCopyrightOffset);
  if (!title.empty() || !copyright.empty()) header.gd3 = MakeGd3(title, copyright);
}

// The Velk device table: one entry per chip, the n-th device of a chip type being chip number n.
// The header's one clock per chip type is that of chip number 0.
void ReadVelkDevices(const std::vector<std::uint8_t>& f, ExportHeader& header) {
  if (f.size() < format::kHeaderSize) return;
  const std::size_t count = format::DeviceCount(f.data());
  std::array<bool, hw::kChipTypeCount> seen{};
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<format::DeviceEntry> entry = format::ReadDeviceEntry(f, i);
    if (!entry) break;
    const std::uint16_t code = entry->code;
    const format::DeviceKind* kind = format::FindDeviceKind(code);
    if (!kind || !format::IsPlayable(*kind) || kind->chip_type >= hw::kChipTypeCount) continue;
    if (seen[kind->chip_type]) continue;
    seen[kind->chip_type] = true;
    header.clocks[kind->chip_type] = entry->clock & ~vgmout::kDualChip;
    header.variants[kind->chip_type] =
        static_cast<std::uint8_t>(format::VariantNamed(kind->chip_type, kind->emulator_variant).value_or(0));
    // VGM's AY type byte: the mark of the variant (0x10 YM2149), else 0x00 AY8910.
    if (kind->chip_type == hw::chip::AY8910) {
      const std::uint8_t variant = header.variants[hw::chip::AY8910];
      header.ay_bytes[0] =
          variant == 0
              ? 0x00
              : static_cast<std::uint8_t>(format::ChipInfo(hw::chip::AY8910).variants[variant - 1].vgm.value);
    }
  }
}

// Beyond any time VGM can hold (and for a player asking for infinity): saturated.
std::uint64_t ToSamples(double ms) {
  if (!(ms < 1e15)) return UINT64_MAX;
  return static_cast<std::uint64_t>(std::llround(ms * core::kVgmSampleRate / 1000.0));
}

}  // namespace

ExportHeader ExportClocks(const char* path, core::FileFormat file_format) {
  // A file that cannot be read again leaves the header's defaults. A VGM file's header fields all
  // lie in its first 256 bytes (of the file inside, for gzip data): a long song is not read, nor
  // inflated, whole for them.
  constexpr std::size_t kVgmHeaderBytes = 0x100;
  std::vector<std::uint8_t> file;
  if (file_format == core::FileFormat::Vgm) {
    file = format::ReadSongStart(path, kVgmHeaderBytes);
  } else {
    format::ReadWholeFile(path, file);
  }
  return ExportClocks(file, file_format);
}

ExportHeader ExportClocks(const std::vector<std::uint8_t>& file, core::FileFormat file_format) {
  ExportHeader header;
  if (file_format == core::FileFormat::Vgm) {
    // A gzip file's header is that of the file inside.
    std::vector<std::uint8_t> inflated;
    if (!format::IsGzip(file)) {
      ReadVgmHeader(file, header);
    } else if (format::InflateGzip(file, inflated) == nullptr) {
      ReadVgmHeader(inflated, header);
    }
  }
  if (file_format == core::FileFormat::Velk) {
    ReadVelkDevices(file, header);
    ReadVelkTexts(file, header);
  }
  return header;
}

std::uint64_t PlayInVirtualTime(core::Player& player, double seconds, VgmWriter& writer,
                                std::uint64_t max_bytes) {
  // The limit is compared in whole samples, as the times are written: a due time a rounding error
  // short of the limit is at the limit.
  const std::uint64_t limit = ToSamples(seconds * 1000.0);
  bool at_limit = false;
  core::VirtualTimeListener listener;
  listener.before_tick = [&](double, double due_ms) {
    const std::uint64_t at = ToSamples(due_ms);
    at_limit = at >= limit;
    if (!at_limit) writer.SetTime(at);
    return !at_limit;
  };
  // A stop signal ends the export there; the caller writes nothing.
  listener.after_tick = [&](double) {
    return writer.size() <= max_bytes && !writer.ended() && StopSignal() == 0;
  };
  const core::VirtualTimeEnd end = core::PlayInVirtualTime(player, listener);
  return at_limit ? limit : ToSamples(end.due_ms);
}

int RunExport(const ExportOptions& options) {
  const char* path = options.path.c_str();
  if (RefuseOutputThatIsInput(options.path, options.out)) return kExitRefused;
  VgmWriter writer;
  // The export's device takes every write from the load on: a player's Load may already set up
  // the chips' registers.
  hw::DeviceTable devices;
  devices.Fill(std::make_unique<CaptureDevice>(writer), 0);
  players::PlayerSet players(devices);
  // In virtual time a Tick is bounded by its count alone: the export comes out the same however
  // fast the machine is.
  for (core::Player* player : players.all()) player->set_tick_slice_time({});
  core::PlayerSlot table;
  const SongFile song = OpenSongFile(players, table, options.path, options.force);
  core::Player* const accepted = song.player;
  if (!accepted) return kExitRefused;
  // The export ends after the loop's passes asked for; a VGM source's loop point is marked where
  // the source reached its own.
  accepted->SetLoopLimit(options.loops);
  accepted->SetLoopHook(MarkLoopOf, &writer);
  std::optional<VelkLoopMark> velk_loop;
  if (accepted == &players.velk())
    velk_loop.emplace(players.velk(), writer, options.song, options.loops, options.seconds);
  if (const core::Result started = core::CallStart(table, options.song); !started.ok()) {
    core::CallUnload(table);
    std::fprintf(stderr, "tamblor-cli: %s: %s\n", OneLineName(path).c_str(),
                 core::SongCannotBePlayed(options.song, started).c_str());
    return kExitRefused;
  }
  const std::uint64_t end = PlayInVirtualTime(*accepted, options.seconds, writer, options.max_bytes);
  core::CallUnload(table);
  format::OutputFile output(StopRequested());
  if (StopSignal() != 0) return ReportNotWritten(output, options.out);
  if (writer.size() > options.max_bytes) {
    std::fprintf(stderr,
                 "tamblor-cli: %s: the export would pass %llu MiB after %.2f s of playing; nothing written "
                 "(a shorter --seconds fits)\n",
                 OneLineName(path).c_str(), static_cast<unsigned long long>(options.max_bytes >> 20),
                 static_cast<double>(end) / core::kVgmSampleRate);
    return kExitRefused;
  }

  const ExportHeader clocks = song.compiled.empty() ? ExportClocks(path, accepted->format())
                                                    : ExportClocks(song.compiled, accepted->format());
  const std::vector<std::uint8_t> bytes = writer.Finish(end, clocks);
  // Whole or not at all: a full disk or a stop signal leaves an existing file as it was.
  if (!OpenOutput(output, options.out)) return kExitRefused;
  if (!output.Write(bytes) || !output.Commit()) return ReportNotWritten(output, options.out);
  if (writer.left_out() != 0) {
    std::fprintf(
        stderr,
        "tamblor-cli: %s: %llu writes to chip number 2 or above left out (VGM holds two chips of a kind)\n",
        OneLineName(path).c_str(), static_cast<unsigned long long>(writer.left_out()));
  }
  std::printf("%s: %llu writes, %llu samples (%.2f s)\n", OneLineName(options.out).c_str(),
              static_cast<unsigned long long>(writer.writes()), static_cast<unsigned long long>(end),
              static_cast<double>(end) / core::kVgmSampleRate);
  return kExitDone;
}

}  // namespace tamblor::cli
