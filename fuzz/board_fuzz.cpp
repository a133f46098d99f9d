// The Write path of both board kinds with configurations and writes taken from the input: any
// slot table, conversion settings, chip counts, pending level and stream of register writes
// (with the conversions' reset writes mixed in) must stay inside the output buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "player/hw/brisko_board.h"
#include "player/hw/chip_conversions.h"
#include "player/hw/ubrin_board.h"

using namespace tamblor::hw;

namespace {

// The longest single write: a held S76489 byte and the byte after it on the longer board
// (54 each), or one redirected generic write (98).
constexpr std::uint32_t kMostBytesPerWrite = 2 * 98;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::unique_ptr<BoardDevice> board;
  if (in.ConsumeBool()) {
    board = std::make_unique<BriskoBoard>();
  } else {
    board = std::make_unique<UbrinBoard>();
  }
  BoardContext& ctx = board->context();
  ctx.output = std::make_unique<std::uint8_t[]>(kOutputBufferSize);  // no link: flushes drop the bytes
  ctx.opna_to_opnd = in.ConsumeIntegral<std::uint8_t>();
  ctx.opl3_to_opl2 = in.ConsumeIntegral<std::uint8_t>();
  ctx.opn_clock = in.ConsumeIntegral<std::uint8_t>();
  ctx.fix_76489 = in.ConsumeIntegral<std::uint8_t>();
  for (auto& count : ctx.chip_counts) count = in.ConsumeIntegral<std::uint8_t>();
  for (auto& row : ctx.slots) row.fill(in.ConsumeIntegral<std::uint8_t>());
  ctx.pending = in.ConsumeIntegralInRange<std::uint32_t>(0, kOutputBufferSize - 1);

  while (in.remaining_bytes() > 0) {
    const std::uint8_t op = in.ConsumeIntegral<std::uint8_t>();
    const std::uint32_t before = ctx.pending;
    if (op == 0xFF) {
      ConversionResetWrites(ctx, *board);
      ClearHeldBytes(ctx);
    } else if (op == 0xFE) {
      board->Flush();
    } else {
      const auto chip_type = static_cast<ChipType>(op % 17);
      const auto chip_number = in.ConsumeIntegral<std::uint8_t>();
      const auto port = in.ConsumeIntegral<std::uint8_t>();
      const auto address = in.ConsumeIntegral<std::uint8_t>();
      const auto value = in.ConsumeIntegral<std::uint8_t>();
      board->Write(chip_type, chip_number, port, address, value);
      // A write adds its bytes or, from the flush mark on, starts a fresh buffer.
      const std::uint32_t added = ctx.pending >= before ? ctx.pending - before : ctx.pending;
      if (added > kMostBytesPerWrite) std::abort();
    }
    if (ctx.pending >= kOutputBufferSize) std::abort();
  }
  return 0;
}
