// The bytes of a music file as a player reads them: the file's own, or, for gzip data, those it
// inflates to.
//
// A short song is held in memory. A longer one is written, as the file is read (and inflated), to
// an unnamed temporary file that is then mapped read-only (temporary_mapping.h): the player reads
// it as memory and says as it goes how far it has played, and the pages it has gone past are
// given back, so that an hour of music holds no more memory than a minute. That is a matter of
// memory only: every byte read is the file's, the same before and after its page went back (a
// loop, a seek, the title read from the end). The user's file is read once, start to end, and not
// held: a file changed or cut short meanwhile changes nothing the player reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "format/file_reader.h"
#include "format/temporary_mapping.h"

namespace tamblor::format {

// How a song's bytes were had: Ok, or why not. A file that is gzip data but does not inflate is
// read Ok with the reason in gzip_problem (the bytes are then empty).
struct SongRead {
  ReadResult read = ReadResult::Ok;
  bool gzip = false;
  const char* gzip_problem = nullptr;
  bool ok() const { return read == ReadResult::Ok && gzip_problem == nullptr; }
};

class SongBytes {
 public:
  // Songs up to this size are held in memory; larger ones are mapped.
  static constexpr std::size_t kHeldInMemory = std::size_t{1} << 20;
  // The pages behind the play position are given back in runs of this much.
  static constexpr std::size_t kGiveBackStep = std::size_t{256} << 10;

  // The regular file at path (at most kMaxFileSize bytes, inflated at most kMaxInflatedSize). When
  // no temporary file can be made or written, the song is held in memory, whatever its size.
  // Whatever the result, the previous song is gone.
  SongRead Load(const char* path, std::size_t held_in_memory = kHeldInMemory);
  // The same for a file already in memory.
  SongRead LoadBytes(std::span<const std::uint8_t> file, std::size_t held_in_memory = kHeldInMemory);
  void Clear();

  std::span<const std::uint8_t> bytes() const;
  bool mapped() const { return !mapping_.bytes().empty(); }
  // The player has read up to position, going on from there: the pages of a mapped song it has
  // left behind go back in runs of kGiveBackStep; after a jump back (a loop, a new start) those
  // read before go too.
  void Played(std::size_t position);

 private:
  class Sink;
  // The file's bytes in order, handed to a taker a piece at a time until it says it wants no more.
  using PieceTaker = std::function<bool(std::span<const std::uint8_t>)>;
  using Source = std::function<ReadResult(const PieceTaker&)>;

  SongRead Fill(const Source& source, std::size_t held_in_memory);
  // One reading of source; spill_failed when it went wrong only for the temporary file.
  SongRead FillFrom(const Source& source, std::size_t held_in_memory, bool& spill_failed);

  std::vector<std::uint8_t> memory_;
  TemporaryMapping mapping_;
  std::size_t held_from_ = 0;  // where the pages not yet given back start
};

// The first count bytes of the song in the file at path (inflated when it is gzip data), for a
// reader of its header: fewer when the song is shorter; nothing when the file cannot be read or
// its gzip data is broken before count bytes. A long file is not read whole for them.
std::vector<std::uint8_t> ReadSongStart(const char* path, std::size_t count);

}  // namespace tamblor::format
