// Settings-file text from outside: the INI store's reads and writes, a board's configuration
// loaded from "interface.ini", and the board set-up from "Tamblor.ini". The input is the bytes of
// both files; its first bytes also name a section and a key.
//
// Loading a board's configuration writes back the defaults it added. Loading it again from the
// file so written must give the same configuration: nothing that was in the file is lost or
// changed by the write-back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "player/hw/board_config.h"
#include "player/hw/context.h"
#include "player/hw/device_table.h"
#include "player/hw/ini_store.h"
#include "player/platform/platform.h"

namespace {

using namespace tamblor::hw;

// A folder of its own for the settings files, made once and removed when the fuzzer exits: in
// memory where the system has such a folder, since each write-back of the settings is flushed to
// its disk (two syncs a write), which would make most of an input's time.
class FuzzFolder {
 public:
  FuzzFolder() {
    for (const char* parent : {"/dev/shm", "/tmp"}) {
      path_ = std::string(parent) + "/tamblor-ini-fuzz-XXXXXX";
      if (mkdtemp(path_.data()) != nullptr) return;
    }
    std::abort();
  }
  ~FuzzFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& FuzzDir() {
  static const FuzzFolder folder;
  return folder.path();
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

void CheckText(const IniStore& store) {
  if (store.length > kIniTextLimit || store.text[store.length] != '\0') std::abort();
}

// A name of up to 12 bytes from the input (stopping at a zero), never empty.
std::string NameFrom(const std::uint8_t* data, std::size_t size, std::size_t at) {
  std::string name;
  for (std::size_t i = at; i < size && i < at + 12 && data[i] != 0; ++i) name += static_cast<char>(data[i]);
  return name.empty() ? "x" : name;
}

bool SameConfig(const BoardContext& a, const BoardContext& b) {
  return a.slots == b.slots && a.chip_counts == b.chip_counts && a.chip_reset == b.chip_reset &&
         a.opna_to_opnd == b.opna_to_opnd && a.opl3_to_opl2 == b.opl3_to_opl2 && a.opn_clock == b.opn_clock &&
         a.fix_76489 == b.fix_76489 && a.serial == b.serial;
}

void CheckConfig(const BoardContext& ctx) {
  for (ChipType t = 0; t < kChipTypeCount; ++t) {
    if (ctx.chip_counts[t] < 2 || ctx.chip_counts[t] > kChipsPerType) std::abort();
  }
  if (std::memchr(ctx.serial.data(), '\0', ctx.serial.size()) == nullptr) std::abort();
}

// A board that opens or not by its number, so that the set-up meets both outcomes cheaply.
class StubBoard : public SoundDevice {
 public:
  std::uint8_t Open(std::uint8_t board_number) override { return board_number % 3 == 2 ? 1 : 0; }
  void Close() override {}
  void Reset() override {}
  void Write(ChipType, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}
  void Flush() override {}
  void GetName(char* dest) override { dest[0] = '\0'; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string sections_path = FuzzDir() + "/interface.ini";
  WriteFile(sections_path, data, size);

  auto store = IniOpen(sections_path);
  CheckText(*store);
  const std::string section = NameFrom(data, size, 0);
  const std::string key = NameFrom(data, size, 12);
  char value[17] = "default";
  IniReadText(*store, section.c_str(), key.c_str(), sizeof value, value);
  IniReadInt(*store, section.c_str(), (key + " ").c_str(), 7);
  IniFind(*store, "Brisko-1", "SN", 1, value);
  IniSet(*store, section.c_str(), key.c_str(), 0, value);
  IniSet(*store, "Ubrin-1", key.c_str(), 0x7FFFFFFF, nullptr);
  CheckText(*store);
  store.reset();  // not written back: the board loads below read the input as it came

  // The settings folder is the fuzzer's own; no board reaches a device.
  Context context(tamblor::platform::FolderLocation(FuzzDir()), std::unique_ptr<FtdiApi>{});
  for (BoardKind kind : {BoardKind::Brisko, BoardKind::Ubrin}) {
    BoardContext first;
    ApplyBoardValues(first, LoadBoardValues(context, kind, 0));
    CheckConfig(first);
    BoardContext again;
    ApplyBoardValues(again, LoadBoardValues(context, kind, 0));
    if (!SameConfig(first, again)) std::abort();
  }

  WriteFile(FuzzDir() + "/Tamblor.ini", data, size);
  DeviceTable devices;
  const BoardSetUp setup = SetUpBoardsWith(
      context, devices,
      [](BoardKind, const std::shared_ptr<BoardSettingsSource>&) { return std::make_unique<StubBoard>(); });
  // "[Brisko]\r\n" and "\r\n[Ubrin]\r\n" around at most 255 boards of each kind.
  if (setup.report.size() > 20 + 2 * 255 || devices.count() > DeviceTable::kCapacity) std::abort();
  return 0;
}
