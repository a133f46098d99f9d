// The start-up set-up with the real board kinds.
#include "player/hw/board_config.h"
#include "player/hw/boards.h"

namespace tamblor::hw {

void SetUpBoards() {
  SetUpBoardsWith([](BoardKind kind) { return kind == BoardKind::Brisko ? MakeBriskoDevice() : MakeUbrinDevice(); });
}

}  // namespace tamblor::hw
