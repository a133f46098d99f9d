// The temporary mapping on POSIX systems: a file opened with O_TMPFILE where the system has it (a
// name made and removed at once elsewhere), mmap, and madvise to give pages back.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "format/temporary_mapping.h"

namespace tamblor::format {
namespace {

// A descriptor of a new file in folder that no name leads to; -1 when none can be made.
int OpenUnnamedFile(const std::string& folder) {
#ifdef O_TMPFILE
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  // Systems and file systems without O_TMPFILE: a name of its own, removed as soon as it is open.
  std::string name = folder + "/tamblor-song-XXXXXX";
  const int fd_named = mkostemp(name.data(), O_CLOEXEC);
  if (fd_named < 0) return -1;
  ::unlink(name.c_str());
  return fd_named;
}

}  // namespace

bool TemporaryMapping::Create() {
  Clear();
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return false;
  file_ = OpenUnnamedFile(folder.string());
  return file_ >= 0;
}

bool TemporaryMapping::Append(std::span<const std::uint8_t> bytes) {
  if (file_ < 0) return false;
  const int fd = static_cast<int>(file_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  written_ += done;
  return true;
}

bool TemporaryMapping::Map() {
  if (file_ < 0 || written_ == 0 || address_ != nullptr) return false;
  // Shared and read-only: a page given back is read again from the file, never made anew.
  void* address = ::mmap(nullptr, written_, PROT_READ, MAP_SHARED, static_cast<int>(file_), 0);
  // The map keeps the file alive without the descriptor.
  ::close(static_cast<int>(file_));
  file_ = -1;
  if (address == MAP_FAILED) return false;
  address_ = static_cast<const std::uint8_t*>(address);
  mapped_size_ = written_;
  page_size_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return true;
}

void TemporaryMapping::ReleasePages(std::size_t first, std::size_t length) {
  // A hint for the system; on failure the pages merely stay.
  ::madvise(const_cast<std::uint8_t*>(address_) + first, length, MADV_DONTNEED);
}

void TemporaryMapping::Clear() {
  if (address_ != nullptr) ::munmap(const_cast<std::uint8_t*>(address_), mapped_size_);
  if (file_ >= 0) ::close(static_cast<int>(file_));
  file_ = -1;
  address_ = nullptr;
  written_ = 0;
  mapped_size_ = 0;
}

}  // namespace tamblor::format
