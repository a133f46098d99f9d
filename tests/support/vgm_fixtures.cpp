#include "tests/support/vgm_fixtures.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>

#include "format/native_files.h"
#include "format/temporary_folder.h"
#include "format/velk_format.h"
#include "player/core/vgm_player.h"
#include "player/hw/device_table.h"

namespace tamblor::test {

std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const std::vector<std::uint8_t>& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<std::uint8_t> U32Bytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::vector<std::uint8_t> DataBlock(std::uint8_t type, const std::vector<std::uint8_t>& payload,
                                    bool second_chip) {
  const auto size = static_cast<std::uint32_t>(payload.size()) | (second_chip ? 0x80000000u : 0u);
  return Cat({{0x67, 0x66, type}, U32Bytes(size), payload});
}

VgmFile::VgmFile(const std::vector<std::uint8_t>& data, std::uint32_t version) : bytes(0x40, 0) {
  bytes[0] = 'V';
  bytes[1] = 'g';
  bytes[2] = 'm';
  bytes[3] = ' ';
  Set32(0x08, version);
  Set32(0x34, 0x0C);
  bytes.insert(bytes.end(), data.begin(), data.end());
}

VgmFile& VgmFile::Set32(std::size_t offset, std::uint32_t value) {
  if (bytes.size() < offset + 4) bytes.resize(offset + 4, 0);
  format::WriteU32(bytes.data() + offset, value);
  return *this;
}

namespace {
// One folder per test process, removed when the process ends.
const std::filesystem::path& TempDir() {
  static const std::filesystem::path dir = [] {
    const auto folder = format::MakeTemporaryFolder("tamblor_vgm_test_");
    if (!folder) std::abort();
    return format::Utf8Path(*folder);
  }();
  // Registered once the folder's name exists, so that it runs before the name is destroyed.
  static const bool cleanup = std::atexit([] {
                                std::error_code ignored;
                                std::filesystem::remove_all(dir, ignored);
                              }) == 0;
  (void)cleanup;
  return dir;
}
}  // namespace

std::vector<std::uint8_t> Gzip(std::span<const std::uint8_t> data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())) + 32);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string WriteTempFile(const std::string& name, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path& dir = TempDir();
  const std::filesystem::path path = dir / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::ostream& operator<<(std::ostream& os, const TimedWrite& w) {
  return os << "@" << w.sample << " " << ToString(w.write);
}

namespace {
// Stamps each write with a time it is given: the player's sample count, or a clock of the test's.
class TimedDevice : public hw::SoundDevice {
 public:
  TimedDevice(std::function<std::uint32_t()> now, std::vector<TimedWrite>& out)
      : now_(std::move(now)), out_(out) {}
  std::uint8_t Open(std::uint8_t) override { return 0; }
  void Close() override {}
  void Reset() override {}
  void Write(hw::ChipType t, std::uint8_t n, std::uint8_t p, std::uint8_t a, std::uint8_t d) override {
    out_.push_back({now_(), {t, n, p, a, d}});
  }
  void Flush() override {}
  void GetName(char* dest) override { dest[0] = '\0'; }

 private:
  std::function<std::uint32_t()> now_;
  std::vector<TimedWrite>& out_;
};
}  // namespace

// More than any test file needs; a file that never ends is cut off here.
constexpr std::size_t kMaxCalls = 10000000;

std::vector<TimedWrite> PlayTimed(std::span<const std::uint8_t> file) {
  std::vector<TimedWrite> writes;
  hw::DeviceTable devices;
  auto player = std::make_unique<core::VgmPlayer>(devices);
  player->set_tick_slice_time({});  // however slow the build, by count alone
  const core::VgmPlayer& p = *player;
  devices.Fill(std::make_unique<TimedDevice>([&p] { return p.sample_count(); }, writes), 0);
  if (player->LoadBytes(file).code() == 0 && player->Start(0).code() == 0) {
    // Each Tick exactly when the previous one asked: never late, so nothing is left out.
    double next = player->Tick(0.0);
    for (std::size_t calls = 0; next >= 0 && calls < kMaxCalls; ++calls) next = player->Tick(next);
  }
  devices.Clear();
  return writes;
}

std::vector<TimedWrite> PlayPaced(std::span<const std::uint8_t> file, double max_ms,
                                  std::size_t held_in_memory) {
  std::vector<TimedWrite> writes;
  hw::DeviceTable devices;
  auto player = std::make_unique<core::VgmPlayer>(devices);
  player->set_held_in_memory(held_in_memory);
  player->set_tick_slice_time({});  // however slow the build, by count alone
  // As the export runs a player: each call at the moment the previous one asked for, but at
  // least a sample later; its writes belong to that moment.
  double due_ms = 0;
  devices.Fill(
      std::make_unique<TimedDevice>(
          [&due_ms] { return static_cast<std::uint32_t>(std::llround(due_ms / core::kMsPerSample)); },
          writes),
      0);
  if (player->LoadBytes(file).code() == 0 && player->Start(0).code() == 0) {
    double now_ms = 0;
    double elapsed = 0;
    while (due_ms <= max_ms) {
      const double next = player->Tick(elapsed);
      if (next < 0) break;
      due_ms = now_ms + next;
      elapsed = std::max(next, core::kMsPerSample);
      now_ms += elapsed;
    }
  }
  devices.Clear();
  return writes;
}

}  // namespace tamblor::test
