// Settings-file text from outside: the INI store's reads and writes, and a board's configuration
// loaded from it. The input is the file's bytes; its first bytes also name a section and a key.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/hw/board_config.h"
#include "player/hw/ini_store.h"
#include "player/platform/platform.h"

namespace {

using namespace tamblor::hw;

// A folder of its own for the settings files, recorded as the start directory once. The fuzzer's
// own current directory is put back, since it finds its corpus relative to it.
const std::string& FuzzDir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/tamblor-ini-fuzz-XXXXXX";
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr || mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
    tamblor::platform::RecordStartDirectory();
    if (chdir(here) != 0) std::abort();
    return std::string(pattern);
  }();
  return dir;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = FuzzDir() + "/interface.ini";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }

  auto store = IniOpen(path);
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

  BoardContext ctx;
  LoadBoardConfig(ctx, 0, BoardKind::Brisko);
  LoadBoardConfig(ctx, 0, BoardKind::Ubrin);
  for (ChipType t = 0; t < kChipTypeCount; ++t) {
    if (ctx.chip_counts[t] < 2 || ctx.chip_counts[t] > kChipsPerType) std::abort();
  }
  if (std::memchr(ctx.serial.data(), '\0', ctx.serial.size()) == nullptr) std::abort();
  return 0;
}
