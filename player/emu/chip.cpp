#include "player/emu/chip.h"

namespace tamblor::emu {

void Chip::GenerateWithWrites(Frame* out, std::size_t count, std::span<const ChipWrite> writes) {
  std::size_t made = 0;
  for (const ChipWrite& w : writes) {
    if (w.sample > made && (w.reset || !LatchesOnly(w.a0))) {
      if (!w.reset && WriteAhead(w.port, w.a0, w.data, w.sample - made)) continue;
      Generate(out + made, w.sample - made);
      made = w.sample;
    }
    if (w.reset) {
      Reset();
    } else {
      Write(w.port, w.a0, w.data);
    }
  }
  Generate(out + made, count - made);
}

}  // namespace tamblor::emu
