// The board set-up from the two settings files, "Tamblor.ini" and "interface.ini".
#pragma once

#include <cstdint>
#include <string>

#include "player/hw/board_context.h"

namespace tamblor::hw {

enum class BoardKind : std::uint8_t { Brisko, Ubrin };

// Fills the configuration fields of ctx from the board's section of "interface.ini" in the start
// directory ("Brisko-%d" / "Ubrin-%d" with board_number + 1), adding missing keys with defaults.
void LoadBoardConfig(BoardContext& ctx, std::uint8_t board_number, BoardKind kind);

// Fills Devices() from "Tamblor.ini": every Brisko board, then every Ubrin board, and builds the
// start-up report.
void SetUpBoards();
// "[Brisko]\r\n" + one "O" or "x" per board + "\r\n[Ubrin]\r\n" + one per board.
const std::string& StartupReport();

}  // namespace tamblor::hw
