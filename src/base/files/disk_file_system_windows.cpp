/*
 * Binds the forwarding wrapper to WindowsFileSystem here, so that the shared header needs no
 * Windows type.
 */
#include "base/files/disk_file_system.h"

#include <utility>

#include "base/files/file_system_windows.h"

namespace velna {

DiskFileSystem::DiskFileSystem(TextCodec codec, const StopRequests* stops)
    : disk_(std::make_unique<WindowsFileSystem>(std::move(codec), stops)) {}

DiskFileSystem::~DiskFileSystem() = default;

}  // namespace velna
