// Small VGM files assembled in the tests, and a way to see when each write happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "format/song_bytes.h"
#include "tests/support/recording_device.h"

namespace tamblor::test {

// A VGM file: a 0x40-byte header ("Vgm ", the version, data offset 0x0C so that the data start
// at 0x40) followed by the data bytes.
struct VgmFile {
  std::vector<std::uint8_t> bytes;

  explicit VgmFile(const std::vector<std::uint8_t>& data = {}, std::uint32_t version = 0x150);
  // Sets a little-endian 32-bit header field, growing the file when the field lies beyond it.
  VgmFile& Set32(std::size_t offset, std::uint32_t value);
  // Points the loop offset at a file position.
  VgmFile& LoopAt(std::size_t position) { return Set32(0x1C, static_cast<std::uint32_t>(position - 0x1C)); }
};

// The parts, one after the other.
std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts);
// A value as its four little-endian bytes.
std::vector<std::uint8_t> U32Bytes(std::uint32_t value);
// A data block command, 67 66 tt and the payload's size (bit 31 set for the second chip), then
// the payload.
std::vector<std::uint8_t> DataBlock(std::uint8_t type, const std::vector<std::uint8_t>& payload,
                                    bool second_chip = false);

// One gzip member holding data, made with zlib as a file compressor would.
std::vector<std::uint8_t> Gzip(std::span<const std::uint8_t> data);

// Writes bytes to a file of that name in a fresh temporary folder of the test process; returns the path.
std::string WriteTempFile(const std::string& name, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

// A register write and the sample count of the player at that moment.
struct TimedWrite {
  std::uint32_t sample;
  RegWrite write;
  bool operator==(const TimedWrite&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TimedWrite& w);

// Plays a VGM file without a loop from start to end in one Tick, through a device table of its
// own, and returns every write with its time.
std::vector<TimedWrite> PlayTimed(std::span<const std::uint8_t> file);

// Plays a VGM file (loops and all) as the engine would on a perfect clock: each Tick at exactly
// the moment the previous one asked for, until the end or max_ms. Each write carries the moment
// of its Tick in whole samples, so DAC stream writes show their own times. A file larger than
// held_in_memory is played through its map (format/song_bytes.h).
std::vector<TimedWrite> PlayPaced(std::span<const std::uint8_t> file, double max_ms = 60000,
                                  std::size_t held_in_memory = format::SongBytes::kHeldInMemory);

}  // namespace tamblor::test
