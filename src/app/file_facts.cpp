/*
 * Answers questions about a file solely by opening it for reading through FileSystem, so the
 * results reflect what this user can open at that moment.
 */
#include "app/file_facts.h"

#include <algorithm>
#include <vector>

namespace velna {

// Any other failure, such as a refused access, counts as something being there. The failure is
// read only when there is no file.
bool exists(FileSystem& files, const std::string& path) {
  const Opened<InputFile> opened = files.openForReading(path);
  return opened.file != nullptr || (opened.failure->kind != FatalError::FileNotFound &&
                                    opened.failure->kind != FatalError::PathNotFound &&
                                    opened.failure->kind != FatalError::BadFileName);
}

// With `end` 'c', a file holding "abcd" gives 2. A read failure midway returns the count so far,
// not none.
std::optional<std::uint64_t> bytesBefore(FileSystem& files, const std::string& path,
                                         std::optional<char> end) {
  Opened<InputFile> opened = files.openForReading(path);
  if (!opened.file) return std::nullopt;
  std::vector<char> buffer(64 * 1024);
  std::uint64_t size = 0;
  for (;;) {
    const InputFile::ReadResult got = opened.file->read(buffer.data(), buffer.size());
    if (got.failure || got.count == 0) return size;
    const char* const first = buffer.data();
    const char* const last = first + got.count;
    const char* const stop = end ? std::find(first, last, *end) : last;
    size += static_cast<std::uint64_t>(stop - first);
    // Stopping short of `last` means `end` was found; otherwise the whole block was counted and
    // the next one is read.
    if (stop != last) return size;
  }
}

}  // namespace velna
