// An unnamed temporary file that is written once, in order, and then read through a read-only map
// of it: a long song's bytes (a file's own, or those its gzip data inflates to) read as memory
// without being held in memory. The system keeps the pages read in its file cache; those the
// reader has gone past are given back, and a later read of them finds the same bytes again.
//
// The file has no name in any folder (POSIX: O_TMPFILE, or a name removed at once; Windows: a
// file deleted when its last handle closes, opened by no one else), so no other program can cut it
// short or change it while it is mapped. One file per system implements this
// (temporary_mapping_posix.cpp, temporary_mapping_windows.cpp), chosen by the build;
// temporary_mapping.cpp holds what they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tamblor::format {

class TemporaryMapping {
 public:
  TemporaryMapping() = default;
  ~TemporaryMapping() { Clear(); }
  TemporaryMapping(const TemporaryMapping&) = delete;
  TemporaryMapping& operator=(const TemporaryMapping&) = delete;

  // Makes the file in the system's temporary folder (the previous one is gone); false when none
  // can be made.
  bool Create();
  // Appends bytes to the file; false when they could not all be written (a full disk).
  bool Append(std::span<const std::uint8_t> bytes);
  // Maps what was written, read-only; false when nothing was written or no map can be made.
  bool Map();
  // The mapped bytes; empty before Map.
  std::span<const std::uint8_t> bytes() const { return {address_, mapped_size_}; }
  // Hands the pages that lie wholly inside [begin, end) of the map back to the system. Memory
  // only: the bytes read there later are the same, read again from the file.
  void GiveBack(std::size_t begin, std::size_t end);
  // Unmaps and removes the file.
  void Clear();

 private:
  // The system's half of GiveBack: first and length are whole pages of the map.
  void ReleasePages(std::size_t first, std::size_t length);

  std::intptr_t file_ = -1;     // the descriptor (POSIX) or handle (Windows) while writing
  std::intptr_t mapping_ = -1;  // Windows: the file mapping object, kept with the view
  const std::uint8_t* address_ = nullptr;
  std::size_t written_ = 0;
  std::size_t mapped_size_ = 0;
  std::size_t page_size_ = 0;
};

}  // namespace tamblor::format
