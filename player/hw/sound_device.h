// A sound device: one opened interface board, seen through six operations.
#pragma once

#include <cstdint>

#include "player/hw/chip_type.h"

namespace tamblor::hw {

// The board kinds supply the implementations; the device's state (its context) lives in the
// implementing object. Nothing here throws; results are small integers.
class SoundDevice {
 public:
  virtual ~SoundDevice() = default;

  // Loads the board's configuration, finds and opens its USB device, allocates the output buffer
  // and resets the chips. 0 = opened; anything else = failed (then only Close may be called).
  virtual std::uint8_t Open(std::uint8_t board_number) = 0;
  // If opened: Reset, switch the USB device back to normal mode, close it, free the buffer.
  virtual void Close() = 0;
  // Sends what is pending, re-opens a lost link, reloads the configuration, resets the chips.
  virtual void Reset() = 0;
  // Appends the board's bytes for one register write. Nothing is sent until the buffer fills,
  // or Flush or Reset is called. Writes with chip type >= 15 or chip number (bits 0-6) >= 64
  // change nothing.
  virtual void Write(ChipType chip_type, std::uint8_t chip_number, std::uint8_t port, std::uint8_t address,
                     std::uint8_t data) = 0;
  // Sends every pending byte in one transfer and empties the buffer.
  virtual void Flush() = 0;
  // Copies the name ("Dev:%d" after a successful Open, "Error" after a failed one) into dest,
  // which holds at least 20 bytes.
  virtual void GetName(char* dest) = 0;
};

}  // namespace tamblor::hw
