// The comm calls of comm_port.h on Win32, and the system's serial device on
// Windows: a COM port (CommDevice).
#include <windows.h>

#include <array>
#include <string>

#include "base/files/os_reasons.h"
#include "base/lifetime/stop_event_windows.h"
#include "base/text/wide_text_windows.h"
#include "link/comm_device.h"
#include "link/comm_port.h"
#include "link/serial_devices.h"
#include "link/serial_port_factory.h"

namespace velna {

// Error codes leave this file as plain ints straight from GetLastError, with no translation, so
// code that compares them with the comm constants is right only while each constant equals its
// Win32 counterpart. A mismatch stops the build here.
static_assert(comm::kSuccess == ERROR_SUCCESS && comm::kFileNotFound == ERROR_FILE_NOT_FOUND &&
              comm::kPathNotFound == ERROR_PATH_NOT_FOUND && comm::kAccessDenied == ERROR_ACCESS_DENIED &&
              comm::kBadCommand == ERROR_BAD_COMMAND && comm::kGenFailure == ERROR_GEN_FAILURE &&
              comm::kSharingViolation == ERROR_SHARING_VIOLATION &&
              comm::kNotSupported == ERROR_NOT_SUPPORTED &&
              comm::kInvalidParameter == ERROR_INVALID_PARAMETER &&
              comm::kBrokenPipe == ERROR_BROKEN_PIPE &&
              comm::kOperationAborted == ERROR_OPERATION_ABORTED &&
              comm::kDeviceNotConnected == ERROR_DEVICE_NOT_CONNECTED);
// clearErrors hands on the error mask of ClearCommError bit for bit, so these flags must have the
// Win32 values too.
static_assert(comm::kRxOver == CE_RXOVER && comm::kOverrun == CE_OVERRUN &&
              comm::kRxParity == CE_RXPARITY && comm::kFrame == CE_FRAME && comm::kBreak == CE_BREAK);
// setTimeouts copies its numbers unchanged, and Win32 gives MAXDWORD a special meaning in the read
// interval, so kForever has to be exactly that value.
static_assert(CommTimeouts::kForever == MAXDWORD);

const std::string_view kDefaultSerialDevice = "COM1";

namespace {

// The Win32 call is made as the argument, so GetLastError runs directly after it. A call put in
// between could overwrite the code. On success the code is not read, since it may be left over
// from an earlier failure.
CommResult lastResult(BOOL ok) { return {ok ? comm::kSuccess : static_cast<int>(::GetLastError())}; }

// A byte that matches no case is reported as None, not as an error.
CommParity parityOf(BYTE parity) {
  switch (parity) {
    case ODDPARITY: return CommParity::Odd;
    case EVENPARITY: return CommParity::Even;
    case MARKPARITY: return CommParity::Mark;
    case SPACEPARITY: return CommParity::Space;
    default: return CommParity::None;
  }
}

// With no default label, a compiler can warn here when CommParity gains a value that is not
// handled. The same holds for the other switches that turn an enum into a Win32 value.
BYTE parityByte(CommParity parity) {
  switch (parity) {
    case CommParity::Odd: return ODDPARITY;
    case CommParity::Even: return EVENPARITY;
    case CommParity::Mark: return MARKPARITY;
    case CommParity::Space: return SPACEPARITY;
    case CommParity::None: break;
  }
  return NOPARITY;
}

// The byte is a code and not a number of bits: ONE5STOPBITS is 1 and TWOSTOPBITS is 2, so a raw 1
// means one and a half stop bits.
CommStopBits stopBitsOf(BYTE stopBits) {
  switch (stopBits) {
    case ONE5STOPBITS: return CommStopBits::OnePointFive;
    case TWOSTOPBITS: return CommStopBits::Two;
    default: return CommStopBits::One;
  }
}

BYTE stopBitsByte(CommStopBits stopBits) {
  switch (stopBits) {
    case CommStopBits::OnePointFive: return ONE5STOPBITS;
    case CommStopBits::Two: return TWOSTOPBITS;
    case CommStopBits::One: break;
  }
  return ONESTOPBIT;
}

CommDtrControl dtrOf(DWORD control) {
  switch (control) {
    case DTR_CONTROL_ENABLE: return CommDtrControl::Enable;
    case DTR_CONTROL_HANDSHAKE: return CommDtrControl::Handshake;
    default: return CommDtrControl::Disable;
  }
}

DWORD dtrBits(CommDtrControl control) {
  switch (control) {
    case CommDtrControl::Enable: return DTR_CONTROL_ENABLE;
    case CommDtrControl::Handshake: return DTR_CONTROL_HANDSHAKE;
    case CommDtrControl::Disable: break;
  }
  return DTR_CONTROL_DISABLE;
}

CommRtsControl rtsOf(DWORD control) {
  switch (control) {
    case RTS_CONTROL_ENABLE: return CommRtsControl::Enable;
    case RTS_CONTROL_HANDSHAKE: return CommRtsControl::Handshake;
    case RTS_CONTROL_TOGGLE: return CommRtsControl::Toggle;
    default: return CommRtsControl::Disable;
  }
}

DWORD rtsBits(CommRtsControl control) {
  switch (control) {
    case CommRtsControl::Enable: return RTS_CONTROL_ENABLE;
    case CommRtsControl::Handshake: return RTS_CONTROL_HANDSHAKE;
    case CommRtsControl::Toggle: return RTS_CONTROL_TOGGLE;
    case CommRtsControl::Disable: break;
  }
  return RTS_CONTROL_DISABLE;
}

// Covers only the DCB fields that CommLineState has. The XON/XOFF limits and the special
// characters are not carried over, which is why setState starts from a kept DCB.
CommLineState stateOf(const DCB& dcb) {
  CommLineState state;
  state.baudRate = dcb.BaudRate;
  state.byteSize = dcb.ByteSize;
  state.parity = parityOf(dcb.Parity);
  state.stopBits = stopBitsOf(dcb.StopBits);
  state.binary = dcb.fBinary != 0;
  state.parityCheck = dcb.fParity != 0;
  state.outxCtsFlow = dcb.fOutxCtsFlow != 0;
  state.outxDsrFlow = dcb.fOutxDsrFlow != 0;
  state.dsrSensitivity = dcb.fDsrSensitivity != 0;
  state.txContinueOnXoff = dcb.fTXContinueOnXoff != 0;
  state.outX = dcb.fOutX != 0;
  state.inX = dcb.fInX != 0;
  state.errorChar = dcb.fErrorChar != 0;
  state.nullStrip = dcb.fNull != 0;
  state.abortOnError = dcb.fAbortOnError != 0;
  state.dtrControl = dtrOf(dcb.fDtrControl);
  state.rtsControl = rtsOf(dcb.fRtsControl);
  return state;
}

// The inverse of stateOf. It overwrites just the fields listed and leaves the rest of `dcb` as the
// caller passed it. A field added to one of the two functions belongs in the other as well, or a
// read followed by a write loses it.
void applyState(DCB& dcb, const CommLineState& state) {
  dcb.BaudRate = state.baudRate;
  dcb.ByteSize = static_cast<BYTE>(state.byteSize);
  dcb.Parity = parityByte(state.parity);
  dcb.StopBits = stopBitsByte(state.stopBits);
  dcb.fBinary = state.binary;
  dcb.fParity = state.parityCheck;
  dcb.fOutxCtsFlow = state.outxCtsFlow;
  dcb.fOutxDsrFlow = state.outxDsrFlow;
  dcb.fDsrSensitivity = state.dsrSensitivity;
  dcb.fTXContinueOnXoff = state.txContinueOnXoff;
  dcb.fOutX = state.outX;
  dcb.fInX = state.inX;
  dcb.fErrorChar = state.errorChar;
  dcb.fNull = state.nullStrip;
  dcb.fAbortOnError = state.abortOnError;
  dcb.fDtrControl = dtrBits(state.dtrControl);
  dcb.fRtsControl = rtsBits(state.rtsControl);
}

// Must directly follow the call that gave `ok`, as it reads GetLastError. A Done result has no
// count yet; finish fills that in.
CommTransfer transferResult(BOOL ok) {
  if (ok) return {CommTransfer::State::Done};
  const DWORD error = ::GetLastError();
  // ReadFile and WriteFile answer ERROR_IO_PENDING for a transfer that has started;
  // GetOverlappedResult without waiting answers ERROR_IO_INCOMPLETE for one still running. Both
  // mean the same to the caller: ask again later.
  if (error == ERROR_IO_PENDING || error == ERROR_IO_INCOMPLETE) return {CommTransfer::State::Pending};
  return {CommTransfer::State::Failed, 0, static_cast<int>(error)};
}

// A manual-reset event for an OVERLAPPED, closed with it.
class OverlappedIo {
 public:
  // Manual reset matters because wait looks at the event twice, first in WaitForMultipleObjects
  // and then in signalled. An auto-reset event would be cleared by the first look, and the
  // finished transfer would be missed by the second.
  OverlappedIo() { overlapped_.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~OverlappedIo() {
    if (overlapped_.hEvent != nullptr) ::CloseHandle(overlapped_.hEvent);
  }
  OverlappedIo(const OverlappedIo&) = delete;
  OverlappedIo& operator=(const OverlappedIo&) = delete;

  [[nodiscard]] bool usable() const { return overlapped_.hEvent != nullptr; }
  // Ready for the next transfer: the offsets, which a COM port ignores, at 0.
  OVERLAPPED* fresh() {
    const HANDLE event = overlapped_.hEvent;
    // Not to be called while a transfer is pending: the system still writes its outcome into this
    // structure. This limits the port to one read and one write at a time.
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event;
    return &overlapped_;
  }
  OVERLAPPED* get() { return &overlapped_; }
  [[nodiscard]] HANDLE event() const { return overlapped_.hEvent; }

 private:
  OVERLAPPED overlapped_{};
};

// Owns `file` but only borrows `stop`, which must stay open as long as the port is used. The
// OVERLAPPED structures live inside the object, so a pending transfer has to be cancelled and
// finished before the port is destroyed.
class Win32CommPort final : public CommPort {
 public:
  Win32CommPort(HANDLE file, HANDLE stop) : file_(file), stop_(stop) {}
  ~Win32CommPort() override { ::CloseHandle(file_); }
  Win32CommPort(const Win32CommPort&) = delete;
  Win32CommPort& operator=(const Win32CommPort&) = delete;

  [[nodiscard]] bool usable() const { return read_.usable() && write_.usable(); }

  CommResult getState(CommLineState& state) override {
    // The DCB is kept as a member so that setState can build on it. GetCommState needs DCBlength
    // set beforehand.
    dcb_ = DCB{};
    dcb_.DCBlength = sizeof(DCB);
    const BOOL ok = ::GetCommState(file_, &dcb_);
    if (ok) state = stateOf(dcb_);
    return lastResult(ok);
  }
  CommResult setState(const CommLineState& state) override {
    // Works on a copy of what getState last read, so getState must have succeeded first; before
    // that even DCBlength is 0. The copy is not stored back, so a second setState again starts
    // from the state last read.
    DCB dcb = dcb_;
    applyState(dcb, state);
    return lastResult(::SetCommState(file_, &dcb));
  }
  CommResult getTimeouts(CommTimeouts& timeouts) override {
    COMMTIMEOUTS t{};
    const BOOL ok = ::GetCommTimeouts(file_, &t);
    if (ok) {
      timeouts = {t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                  t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant};
    }
    return lastResult(ok);
  }
  CommResult setTimeouts(const CommTimeouts& timeouts) override {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = timeouts.readInterval;
    t.ReadTotalTimeoutMultiplier = timeouts.readTotalMultiplier;
    t.ReadTotalTimeoutConstant = timeouts.readTotalConstant;
    t.WriteTotalTimeoutMultiplier = timeouts.writeTotalMultiplier;
    t.WriteTotalTimeoutConstant = timeouts.writeTotalConstant;
    return lastResult(::SetCommTimeouts(file_, &t));
  }
  CommResult setQueueSizes(int input, int output) override {
    // SetupComm takes the sizes as a recommendation; the driver may use others.
    return lastResult(::SetupComm(file_, static_cast<DWORD>(input), static_cast<DWORD>(output)));
  }
  CommResult escape(CommEscape function) override {
    DWORD code = SETDTR;
    switch (function) {
      case CommEscape::SetDtr: code = SETDTR; break;
      case CommEscape::ClearDtr: code = CLRDTR; break;
      case CommEscape::ClearRts: code = CLRRTS; break;
    }
    return lastResult(::EscapeCommFunction(file_, code));
  }
  CommResult purge(bool input, bool output) override {
    const DWORD flags = (input ? PURGE_RXABORT | PURGE_RXCLEAR : 0) | (output ? PURGE_TXABORT | PURGE_TXCLEAR : 0);
    return lastResult(::PurgeComm(file_, flags));
  }
  CommResult clearErrors(CommStatus& status) override {
    DWORD errors = 0;
    COMSTAT stat{};
    // The call also resets the error flags, so an error is reported once and the caller must keep
    // what it gets. After an error with fAbortOnError set, reads and writes fail until this has
    // been called.
    const BOOL ok = ::ClearCommError(file_, &errors, &stat);
    if (ok) status = {static_cast<unsigned>(errors), static_cast<int>(stat.cbInQue), static_cast<int>(stat.cbOutQue)};
    return lastResult(ok);
  }
  // Blocks until the buffered output has been written, with no timeout of its own.
  CommResult flush() override { return lastResult(::FlushFileBuffers(file_)); }

  CommTransfer startRead(char* buffer, std::size_t capacity) override {
    OVERLAPPED* overlapped = read_.fresh();
    CommTransfer started = transferResult(::ReadFile(file_, buffer, static_cast<DWORD>(capacity), nullptr, overlapped));
    // A read can complete at once. ReadFile was given no place for a count, so finish fetches it
    // from the OVERLAPPED. Otherwise `buffer` must stay valid until finish no longer reports
    // Pending.
    return started.state == CommTransfer::State::Done ? finish(CommIo::Read, false) : started;
  }
  CommTransfer startWrite(const char* bytes, std::size_t count) override {
    OVERLAPPED* overlapped = write_.fresh();
    CommTransfer started = transferResult(::WriteFile(file_, bytes, static_cast<DWORD>(count), nullptr, overlapped));
    return started.state == CommTransfer::State::Done ? finish(CommIo::Write, false) : started;
  }
  CommTransfer finish(CommIo io, bool wait) override {
    DWORD count = 0;
    CommTransfer ended = transferResult(::GetOverlappedResult(file_, of(io).get(), &count, wait ? TRUE : FALSE));
    // Set for each outcome, so a failed transfer also carries whatever count the call stored, or
    // 0.
    ended.count = count;
    return ended;
  }
  // Only asks for the cancellation. The transfer still has to be collected with finish, where it
  // usually shows up as Failed with kOperationAborted, or as Done if it completed first. The
  // result is ignored because there may be nothing left to cancel.
  void cancel(CommIo io) override { (void)::CancelIoEx(file_, of(io).get()); }

  CommWoken wait(bool read, bool write, int timeoutMillis) override {
    // The stop event is in the set whatever is asked for, and the others are packed behind it:
    // with only `write` true, the write event sits at index 1 and count is 2.
    std::array<HANDLE, 3> handles{stop_};
    DWORD count = 1;
    if (read) handles[count++] = read_.event();
    if (write) handles[count++] = write_.event();
    // Any negative timeout waits without limit; 0 just polls.
    const DWORD timeout = timeoutMillis < 0 ? INFINITE : static_cast<DWORD>(timeoutMillis);
    (void)::WaitForMultipleObjects(count, handles.data(), FALSE, timeout);
    // WaitForMultipleObjects names only the first: each is looked at.
    CommWoken woken;
    woken.stop = signalled(stop_);
    woken.readDone = read && signalled(read_.event());
    woken.writeDone = write && signalled(write_.event());
    return woken;
  }

 private:
  // A zero timeout tests the event without blocking.
  static bool signalled(HANDLE event) { return ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }
  OverlappedIo& of(CommIo io) { return io == CommIo::Read ? read_ : write_; }

  const HANDLE file_;
  const HANDLE stop_;
  DCB dcb_{};  // as the last getState found it
  OverlappedIo read_;
  OverlappedIo write_;
};

class Win32CommSystem final : public CommSystem {
 public:
  explicit Win32CommSystem(const StopRequests& stops) : stops_(stops) {}

  Opened open(const std::string& path) override {
    // Share mode 0 gives exclusive use, so a second open of the same port fails.
    // FILE_FLAG_OVERLAPPED is what lets transfers stay pending while wait watches the stop event.
    const HANDLE file = ::CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {nullptr, static_cast<int>(::GetLastError())};
    // From here the port owns `file`, so the early return below closes it as well.
    auto port = std::make_unique<Win32CommPort>(file, static_cast<HANDLE>(stopEvent(stops_)));
    if (!port->usable()) return {nullptr, static_cast<int>(::GetLastError())};
    return {std::move(port), comm::kSuccess};
  }
  std::string reason(int error) const override { return osReason(error); }
  std::string portsFound() const override { return serialDevicePaths(""); }

 private:
  const StopRequests& stops_;
};

}  // namespace

OpenedDevice openSystemDevice(const std::string& path, SerialConfig config, const StopRequests& stops,
                              const std::optional<std::string>& systemRoot) {
  Win32CommSystem system(stops);
  // Only whether `systemRoot` is given counts on Windows; its text is not used.
  return CommDevice::open(system, path, config, systemRoot.has_value());
}

}  // namespace velna
