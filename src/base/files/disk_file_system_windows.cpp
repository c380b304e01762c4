#include "base/files/disk_file_system.h"

#include "base/files/file_system_windows.h"

namespace velna {

DiskFileSystem::DiskFileSystem(TextCodec codec, const StopRequests* stops)
    : disk_(std::make_unique<WindowsFileSystem>(stops)) {
  (void)codec;
}

DiskFileSystem::~DiskFileSystem() = default;

}  // namespace velna
