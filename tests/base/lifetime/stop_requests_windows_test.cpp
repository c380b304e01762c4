// Stop requests on Windows: the break key reaches them through the
// console's control handler, and the stop event wakes a wait that also
// waits for a read.
#include "base/lifetime/stop_requests.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/lifetime/stop_event_windows.h"

namespace velna {
namespace {

// A bound for waits that only keeps a broken test from hanging.
constexpr DWORD kHangGuardMillis = 30'000;

TEST(StopRequestsWindowsTest, TheBreakKeyIsABreakRequestOfSigint) {
  // A console of the test's own, so that the key reaches this process alone.
  ::FreeConsole();
  ASSERT_TRUE(::AllocConsole());
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  StopRequests stops;
  installSignalHandlers(stops);
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  ASSERT_EQ(::WaitForSingleObject(static_cast<HANDLE>(stopEvent(stops)), kHangGuardMillis), WAIT_OBJECT_0);
  EXPECT_EQ(stops.pending(), StopRequest::Break);
  EXPECT_EQ(stops.signalNumber(), kSignalBreak);
}

TEST(StopRequestsWindowsTest, TheStopEventEndsAWaitForAReadThatGetsNothing) {
  const std::wstring name = L"\\\\.\\pipe\\velna-stop-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                           PIPE_TYPE_BYTE, 1, 64, 64, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const HANDLE client = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  OVERLAPPED overlapped{};
  overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  char byte = 0;
  ASSERT_FALSE(::ReadFile(server, &byte, 1, nullptr, &overlapped));
  ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));

  StopRequests stops;
  std::thread requester([&stops] { stops.request(StopRequest::Terminate, kSignalTerminate); });
  const HANDLE waits[] = {static_cast<HANDLE>(stopEvent(stops)), overlapped.hEvent};
  EXPECT_EQ(::WaitForMultipleObjects(2, waits, FALSE, kHangGuardMillis), WAIT_OBJECT_0);
  requester.join();
  EXPECT_EQ(stops.pending(), StopRequest::Terminate);

  ::CancelIoEx(server, &overlapped);
  DWORD count = 0;
  EXPECT_FALSE(::GetOverlappedResult(server, &overlapped, &count, TRUE));
  ::CloseHandle(overlapped.hEvent);
  ::CloseHandle(client);
  ::CloseHandle(server);
}

}  // namespace
}  // namespace velna
