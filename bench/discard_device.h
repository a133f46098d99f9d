// The device the player benchmarks write to: it keeps nothing, but the compiler may not drop
// the writes that reach it.
#pragma once

#include <benchmark/benchmark.h>

#include "tests/support/silent_device.h"

class DiscardDevice : public tamblor::test::SilentDevice {
 public:
  void Write(tamblor::hw::ChipType, std::uint8_t, std::uint8_t, std::uint8_t address, std::uint8_t) override {
    benchmark::DoNotOptimize(address);
  }
};
