/*
 * SetUp makes the folder and stores its path in `dir`, from which `at`, `put` and TearDown work,
 * while contentOf takes a whole path.
 */
#include "support/temporary_folder_posix.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

namespace velna {

namespace fs = std::filesystem;

void TemporaryFolderTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / (prefix_ + "-XXXXXX")).string();
  // mkdtemp writes the final name over the X's, so it needs the string's own writable buffer.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  dir = pattern;
}

void TemporaryFolderTest::TearDown() {
  // Empty when SetUp's assertion failed, as GoogleTest runs TearDown even then.
  if (dir.empty()) return;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
  fs::remove_all(dir);
}

std::string TemporaryFolderTest::contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void TemporaryFolderTest::put(const std::string& name, const std::string& content) const {
  std::ofstream(at(name), std::ios::binary) << content;
}

}  // namespace velna
