#include "format/file_reader.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "format/native_files.h"

namespace tamblor::format {
namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) CloseDescriptor(fd);
  }
};

}  // namespace

ReadResult ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes, std::size_t spare,
                         std::uint64_t limit) {
  std::vector<std::uint8_t>().swap(bytes);
  const Descriptor file{OpenRegularFileDescriptor(path)};
  std::uint64_t size = 0;
  if (file.fd < 0 || !DescriptorFileSize(file.fd, size)) return ReadResult::NotReadable;
  if (size > limit || size > bytes.max_size() - spare) return ReadResult::TooLarge;
  try {
    bytes.assign(static_cast<std::size_t>(size) + spare, 0);
  } catch (const std::bad_alloc&) {
    return ReadResult::TooLarge;
  } catch (const std::length_error&) {
    return ReadResult::TooLarge;
  }
  if (ReadDescriptor(file.fd, bytes.data(), static_cast<std::size_t>(size)) != size) {
    std::vector<std::uint8_t>().swap(bytes);
    return ReadResult::NotReadable;
  }
  return ReadResult::Ok;
}

ReadResult ReadFileInPieces(const char* path, const std::function<bool(std::span<const std::uint8_t>)>& take,
                            std::uint64_t limit) {
  const Descriptor file{OpenRegularFileDescriptor(path)};
  std::uint64_t size = 0;
  if (file.fd < 0 || !DescriptorFileSize(file.fd, size)) return ReadResult::NotReadable;
  if (size > limit) return ReadResult::TooLarge;
  std::vector<std::uint8_t> piece;
  try {
    piece.resize(kReadPieceBytes);
  } catch (const std::bad_alloc&) {
    return ReadResult::TooLarge;
  }
  for (std::uint64_t done = 0; done < size;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, piece.size()));
    if (ReadDescriptor(file.fd, piece.data(), want) != want) return ReadResult::NotReadable;
    done += want;
    if (!take({piece.data(), want})) break;
  }
  return ReadResult::Ok;
}

ReadResult ReadFileStart(const char* path, std::vector<std::uint8_t>& bytes, std::size_t count) {
  bytes.assign(count, 0);
  const Descriptor file{OpenRegularFileDescriptor(path)};
  if (file.fd < 0) {
    bytes.clear();
    return ReadResult::NotReadable;
  }
  bytes.resize(ReadDescriptor(file.fd, bytes.data(), count));
  return ReadResult::Ok;
}

}  // namespace tamblor::format
