#include "format/temporary_mapping.h"

#include <algorithm>

namespace tamblor::format {

void TemporaryMapping::GiveBack(std::size_t begin, std::size_t end) {
  if (address_ == nullptr) return;
  end = std::min(end, mapped_size_);
  // Whole pages only: the map's last page, which the file ends inside, is all the map's.
  const std::size_t first = (begin + page_size_ - 1) / page_size_ * page_size_;
  const std::size_t last = end == mapped_size_ ? end : end / page_size_ * page_size_;
  if (first < last) ReleasePages(first, last - first);
}

}  // namespace tamblor::format
