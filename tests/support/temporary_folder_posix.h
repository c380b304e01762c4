// A fixture whose every test has a fresh folder of its own under the
// system's temporary folder (mkdtemp), removed with all it holds at the
// test's end, its owner's permissions given back first.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace velna {

class TemporaryFolderTest : public ::testing::Test {
 protected:
  // `prefix` begins the folder's name ("velna-fs": velna-fs-XXXXXX).
  explicit TemporaryFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override;
  void TearDown() override;

  // `name` in the folder.
  [[nodiscard]] std::string at(const std::string& name) const { return (dir / name).string(); }
  // Every byte of the file `path`; empty when there is none.
  [[nodiscard]] static std::string contentOf(const std::string& path);
  // Writes `content` as the file `name` in the folder.
  void put(const std::string& name, const std::string& content) const;

  std::filesystem::path dir;

 private:
  std::string prefix_;
};

}  // namespace velna
