// Placeholder until the Velk player lands: it refuses every file.
#include "player/velk/velk_player.h"

namespace tamblor::velk {
namespace {
std::uint8_t Refuse(const char*) { return 2; }
void Nothing() {}
}  // namespace

std::uint8_t InstallVelkPlayer(core::PlayerDriver& table) {
  table = core::PlayerDriver{};
  table.Load = Refuse;
  table.Unload = Nothing;
  return 0;
}

}  // namespace tamblor::velk
