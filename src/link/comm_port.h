// The Win32 comm calls the serial port makes on a Windows COM port, as a
// seam: in the terms of the Win32 functions but without their types, so
// that the port's Windows logic (comm_device.h) runs against a fake in tests
// on any system. The real one is in win32_comm_windows.cpp.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace velna {

// The GetLastError codes the port tells apart, and ClearCommError's flags:
// the values of the Win32 headers, which the real layer checks against them.
namespace comm {
inline constexpr int kSuccess = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;
inline constexpr int kBadCommand = 22;
inline constexpr int kGenFailure = 31;
inline constexpr int kSharingViolation = 32;
inline constexpr int kNotSupported = 50;
inline constexpr int kInvalidParameter = 87;
inline constexpr int kBrokenPipe = 109;
inline constexpr int kOperationAborted = 995;
inline constexpr int kDeviceNotConnected = 1167;

inline constexpr unsigned kRxOver = 0x0001;    // CE_RXOVER: the driver's input queue overflowed
inline constexpr unsigned kOverrun = 0x0002;   // CE_OVERRUN: the UART lost characters
inline constexpr unsigned kRxParity = 0x0004;  // CE_RXPARITY
inline constexpr unsigned kFrame = 0x0008;     // CE_FRAME
inline constexpr unsigned kBreak = 0x0010;     // CE_BREAK
}  // namespace comm

// The outcome of a call: comm::kSuccess or the GetLastError code.
struct CommResult {
  int error = comm::kSuccess;
  [[nodiscard]] bool ok() const { return error == comm::kSuccess; }
};

enum class CommParity { None, Odd, Even, Mark, Space };
enum class CommStopBits { One, OnePointFive, Two };
enum class CommDtrControl { Disable, Enable, Handshake };
enum class CommRtsControl { Disable, Enable, Handshake, Toggle };

// The fields of the DCB the port sets or checks; setState keeps the rest
// (the XON/XOFF characters and limits, the event character) as the last
// getState found them.
struct CommLineState {
  unsigned long baudRate = 0;
  int byteSize = 0;
  CommParity parity = CommParity::None;
  CommStopBits stopBits = CommStopBits::One;
  bool binary = false;           // fBinary
  bool parityCheck = false;      // fParity
  bool outxCtsFlow = false;      // fOutxCtsFlow
  bool outxDsrFlow = false;      // fOutxDsrFlow
  bool dsrSensitivity = false;   // fDsrSensitivity
  bool txContinueOnXoff = false; // fTXContinueOnXoff
  bool outX = false;             // fOutX
  bool inX = false;              // fInX
  bool errorChar = false;        // fErrorChar
  bool nullStrip = false;        // fNull
  bool abortOnError = false;     // fAbortOnError
  CommDtrControl dtrControl = CommDtrControl::Disable;
  CommRtsControl rtsControl = CommRtsControl::Disable;
  friend bool operator==(const CommLineState&, const CommLineState&) = default;
};

// COMMTIMEOUTS, in milliseconds; kForever stands for MAXDWORD.
struct CommTimeouts {
  static constexpr unsigned long kForever = 0xFFFFFFFFUL;
  unsigned long readInterval = 0;
  unsigned long readTotalMultiplier = 0;
  unsigned long readTotalConstant = 0;
  unsigned long writeTotalMultiplier = 0;
  unsigned long writeTotalConstant = 0;
  friend bool operator==(const CommTimeouts&, const CommTimeouts&) = default;
};

// EscapeCommFunction's functions that the port uses.
enum class CommEscape { SetDtr, ClearDtr, ClearRts };

// ClearCommError's answer: the error flags since the last call (which the
// call clears) and COMSTAT's queue counts.
struct CommStatus {
  unsigned errors = 0;
  int inQueue = 0;   // cbInQue: received bytes the driver holds
  int outQueue = 0;  // cbOutQue: bytes of the writes under way not sent yet
};

// An overlapped ReadFile or WriteFile, or its GetOverlappedResult.
struct CommTransfer {
  enum class State { Done, Pending, Failed } state = State::Done;
  std::size_t count = 0;  // bytes moved when Done
  int error = comm::kSuccess;  // the code when Failed
};

enum class CommIo { Read, Write };

// What ended a wait (WaitForMultipleObjects); several may hold at once.
struct CommWoken {
  bool readDone = false;   // the read under way has ended
  bool writeDone = false;  // the write under way has ended
  bool stop = false;       // the stop requests' event is set
};

// One open COM port handle (CreateFileW with FILE_FLAG_OVERLAPPED); closed
// when destroyed, after every read and write under way has ended.
class CommPort {
 public:
  virtual ~CommPort() = default;

  // GetCommState and SetCommState.
  [[nodiscard]] virtual CommResult getState(CommLineState& state) = 0;
  [[nodiscard]] virtual CommResult setState(const CommLineState& state) = 0;
  // GetCommTimeouts and SetCommTimeouts.
  [[nodiscard]] virtual CommResult getTimeouts(CommTimeouts& timeouts) = 0;
  [[nodiscard]] virtual CommResult setTimeouts(const CommTimeouts& timeouts) = 0;
  // SetupComm: a request for the driver's queue sizes, which it may ignore.
  [[nodiscard]] virtual CommResult setQueueSizes(int input, int output) = 0;
  // EscapeCommFunction.
  [[nodiscard]] virtual CommResult escape(CommEscape function) = 0;
  // PurgeComm: discards and ends the reads (`input`) or writes (`output`)
  // under way, and empties the driver's queue of that direction.
  [[nodiscard]] virtual CommResult purge(bool input, bool output) = 0;
  // ClearCommError.
  [[nodiscard]] virtual CommResult clearErrors(CommStatus& status) = 0;
  // FlushFileBuffers: waits until the driver has sent its queue.
  [[nodiscard]] virtual CommResult flush() = 0;

  // Overlapped ReadFile and WriteFile, at most one of each under way; the
  // buffer must stay until the transfer has ended (finish gave Done or
  // Failed). Done at once, Pending, or Failed with its code.
  [[nodiscard]] virtual CommTransfer startRead(char* buffer, std::size_t capacity) = 0;
  [[nodiscard]] virtual CommTransfer startWrite(const char* bytes, std::size_t count) = 0;
  // GetOverlappedResult of the transfer under way: with `wait` it blocks
  // until the transfer ends; without, Pending while it goes on.
  [[nodiscard]] virtual CommTransfer finish(CommIo io, bool wait) = 0;
  // CancelIoEx of the transfer under way; finish(io, true) then ends it,
  // Failed with comm::kOperationAborted unless it was done already.
  virtual void cancel(CommIo io) = 0;

  // Blocks until the stop requests' event is set, the read under way ends
  // (with `read`), the write under way ends (with `write`), or `timeoutMillis`
  // milliseconds have passed (negative: no time limit).
  [[nodiscard]] virtual CommWoken wait(bool read, bool write, int timeoutMillis) = 0;
};

// CreateFileW of a COM port, and the words for the codes it gives.
class CommSystem {
 public:
  virtual ~CommSystem() = default;

  struct Opened {
    std::unique_ptr<CommPort> port;  // null exactly when `error` is set
    int error = comm::kSuccess;
  };
  // Opens `path` (\\.\COMn, see com_port_names.h) for reading and writing,
  // without sharing, overlapped.
  [[nodiscard]] virtual Opened open(const std::string& path) = 0;
  // The program's reason for a GetLastError code (os_reasons.h).
  [[nodiscard]] virtual std::string reason(int error) const = 0;
  // The COM ports there are, "COM1, COM3", for the report of a missing one.
  [[nodiscard]] virtual std::string portsFound() const = 0;
};

}  // namespace velna
