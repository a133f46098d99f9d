// The temporary mapping on Windows: a file in the temporary folder opened by no one else and
// deleted when its handle closes, a read-only view of it (CreateFileMapping, MapViewOfFile), and
// VirtualUnlock to give pages back (on pages that are not locked it takes them out of the
// process's working set).
#include <windows.h>

#include <algorithm>
#include <climits>

#include "format/temporary_mapping.h"

namespace tamblor::format {
namespace {

HANDLE AsHandle(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

std::intptr_t FromHandle(HANDLE handle) {
  return handle == nullptr || handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

}  // namespace

bool TemporaryMapping::Create() {
  Clear();
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"tam", 0, name) == 0) return false;
  // GetTempFileName made the file; it is opened again to be the process's alone, and deleted when
  // the handle closes.
  const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    return false;
  }
  file_ = FromHandle(file);
  return true;
}

bool TemporaryMapping::Append(std::span<const std::uint8_t> bytes) {
  if (file_ < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, INT_MAX));
    DWORD wrote = 0;
    if (!WriteFile(AsHandle(file_), bytes.data() + done, want, &wrote, nullptr) || wrote == 0) return false;
    done += wrote;
  }
  written_ += done;
  return true;
}

bool TemporaryMapping::Map() {
  if (file_ < 0 || written_ == 0 || address_ != nullptr) return false;
  const HANDLE mapping = CreateFileMappingW(AsHandle(file_), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return false;
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, written_);
  if (view == nullptr) {
    CloseHandle(mapping);
    return false;
  }
  mapping_ = FromHandle(mapping);
  address_ = static_cast<const std::uint8_t*>(view);
  mapped_size_ = written_;
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  page_size_ = info.dwPageSize;
  return true;
}

void TemporaryMapping::ReleasePages(std::size_t first, std::size_t length) {
  // Says "not locked" and takes the pages out of the working set: a hint, whatever it returns.
  VirtualUnlock(const_cast<std::uint8_t*>(address_) + first, length);
}

void TemporaryMapping::Clear() {
  if (address_ != nullptr) UnmapViewOfFile(address_);
  if (mapping_ >= 0) CloseHandle(AsHandle(mapping_));
  // The last handle: the file is deleted.
  if (file_ >= 0) CloseHandle(AsHandle(file_));
  file_ = -1;
  mapping_ = -1;
  address_ = nullptr;
  written_ = 0;
  mapped_size_ = 0;
}

}  // namespace tamblor::format
