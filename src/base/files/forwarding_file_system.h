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
  // `inner` must outlive this object; it may be a member of a derived class
  // not yet constructed, since the reference is only kept here.
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  [[nodiscard]] Opened<OutputFile> create(const std::string& path) override {
    return inner_.create(path);
  }
  [[nodiscard]] PrivateFile createPrivate(const std::string& path) override {
    return inner_.createPrivate(path);
  }
  [[nodiscard]] Opened<InputFile> openForReading(const std::string& path) override {
    return inner_.openForReading(path);
  }
  [[nodiscard]] Probe probeForWriting(const std::string& path) override {
    return inner_.probeForWriting(path);
  }
  [[nodiscard]] std::optional<FileFailure> rename(const std::string& from,
                                                  const std::string& to) override {
    return inner_.rename(from, to);
  }
  [[nodiscard]] std::optional<FileFailure> syncDirectoryOf(const std::string& path) override {
    return inner_.syncDirectoryOf(path);
  }

 private:
  FileSystem& inner_;
};

}  // namespace velna
