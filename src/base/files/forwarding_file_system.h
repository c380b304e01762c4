// A file system that hands every call to another one: the base of those
// that change only some of the calls (the tools' standard streams, the
// listing converted to UTF-8, replacing only when complete).
#pragma once

#include <optional>
#include <string>

#include "base/files/file_system.h"

namespace velna {

class ForwardingFileSystem : public FileSystem {
 public:
  [[nodiscard]] Opened<OutputFile> create(const std::string& path) override {
    return inner().create(path);
  }
  [[nodiscard]] PrivateFile createPrivate(const std::string& path) override {
    return inner().createPrivate(path);
  }
  [[nodiscard]] Opened<InputFile> openForReading(const std::string& path) override {
    return inner().openForReading(path);
  }
  [[nodiscard]] Probe probeForWriting(const std::string& path) override {
    return inner().probeForWriting(path);
  }
  [[nodiscard]] std::optional<FileFailure> rename(const std::string& from,
                                                  const std::string& to) override {
    return inner().rename(from, to);
  }
  [[nodiscard]] std::optional<FileFailure> remove(const std::string& path) override {
    return inner().remove(path);
  }
  [[nodiscard]] Listed namesBeside(const std::string& path) override {
    return inner().namesBeside(path);
  }
  [[nodiscard]] std::optional<FileFailure> syncDirectoryOf(const std::string& path) override {
    return inner().syncDirectoryOf(path);
  }

 protected:
  // The file system every call goes to (a member of the derived class).
  [[nodiscard]] virtual FileSystem& inner() = 0;
};

}  // namespace velna
