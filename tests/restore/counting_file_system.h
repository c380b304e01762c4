// Files in memory for the restore's tests whose reads are counted, which can
// fail on the second read, and which know how many input files are open.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/files/forwarding_file_system.h"
#include "support/fakes.h"

namespace velna::testing {

class CountingFileSystem : public ForwardingFileSystem {
 public:
  Opened<InputFile> openForReading(const std::string& path) override {
    Opened<InputFile> opened = memory.openForReading(path);
    if (opened.file) opened.file = std::make_unique<Counted>(std::move(opened.file), *this);
    return opened;
  }

  MemoryFileSystem memory;
  int reads = 0;
  int openInputs = 0;
  std::optional<FileFailure> failReadNumber2;

 private:
  FileSystem& inner() override { return memory; }

  class Counted : public InputFile {
   public:
    Counted(std::unique_ptr<InputFile> inner, CountingFileSystem& owner)
        : inner_(std::move(inner)), owner_(owner) {
      ++owner_.openInputs;
    }
    ~Counted() override { --owner_.openInputs; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    ReadResult read(char* buffer, std::size_t capacity) override {
      if (++owner_.reads == 2 && owner_.failReadNumber2) return {0, owner_.failReadNumber2};
      return inner_->read(buffer, capacity);
    }

   private:
    std::unique_ptr<InputFile> inner_;
    CountingFileSystem& owner_;
  };
};

}  // namespace velna::testing
