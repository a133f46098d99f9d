// Reading a whole file into memory, the one way every program here does it: the players, the
// export and velkc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tamblor::format {

enum class ReadResult : std::uint8_t {
  Ok,
  NotReadable,  // missing, not permitted, not a regular file (a folder, a FIFO, a device), or a
                // file that shrank while it was read
  TooLarge,     // above the limit, or more than the memory can hold
};

// The largest file any program here reads: far above any real music file or MML source (the
// largest VGM files are tens of megabytes), below the 4 GB that the formats' 32-bit offsets
// could name, and refused before a byte of it is read.
inline constexpr std::uint64_t kMaxFileSize = 256ull << 20;

// Reads the regular file at path whole into bytes: its size plus `spare` zero bytes after it.
// Whatever the result, bytes holds nothing but that. A FIFO is looked at without waiting for a
// writer.
ReadResult ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes, std::size_t spare = 0,
                         std::uint64_t limit = kMaxFileSize);

// Reads the regular file at path start to end in pieces of kReadPieceBytes (the last one shorter),
// handing each to take until it returns false. The file is refused before a byte of it is read
// when it is larger than the limit (TooLarge), and one that shrank while it was read is a file
// that cannot be read.
inline constexpr std::size_t kReadPieceBytes = std::size_t{1} << 16;
ReadResult ReadFileInPieces(const char* path, const std::function<bool(std::span<const std::uint8_t>)>& take,
                            std::uint64_t limit = kMaxFileSize);

// Reads at most the first count bytes of the regular file at path into bytes (the whole file when
// it is shorter), for a reader that needs only a file's header.
ReadResult ReadFileStart(const char* path, std::vector<std::uint8_t>& bytes, std::size_t count);

}  // namespace tamblor::format
