// Placeholder until the VGM player lands: it refuses every file.
#include "player/core/vgm_player.h"

namespace tamblor::core {
namespace {
std::uint8_t Refuse(const char*) { return 2; }
void Nothing() {}
}  // namespace

std::uint8_t InstallVgmPlayer(PlayerDriver& table) {
  table = PlayerDriver{};
  table.Load = Refuse;
  table.Unload = Nothing;
  return 0;
}

}  // namespace tamblor::core
