// The COM ports of this machine: the registry's list of present ports, with
// the device manager's names (SetupAPI) and the FTDI driver's latency timers
// (its Device Parameters in the registry).
#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "base/text/wide_text_windows.h"
#include "link/com_port_names.h"
#include "link/ftdi_port_parameters.h"
#include "link/serial_devices.h"

namespace velna {

namespace {

// GUID_DEVINTERFACE_COMPORT, the ports that offer the COM port interface,
// and GUID_DEVCLASS_PORTS, the device manager's "Ports (COM & LPT)", for
// drivers that do not offer it.
constexpr GUID kComPortInterface = {0x86E0D1E0L, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
constexpr GUID kPortsClass = {0x4D36E978L, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// A registry string as stored, which need not end in a NUL: up to the first.
std::wstring registryText(const std::vector<wchar_t>& data, DWORD bytes) {
  const std::size_t units = std::min<std::size_t>(bytes / sizeof(wchar_t), data.size());
  std::wstring text(data.data(), units);
  text.resize(std::wcslen(text.c_str()));
  return text;
}

class RegistryKey {
 public:
  explicit RegistryKey(HKEY key) : key_(key) {}
  ~RegistryKey() {
    if (key_ != nullptr && key_ != INVALID_HANDLE_VALUE) ::RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  [[nodiscard]] HKEY get() const { return key_; }
  [[nodiscard]] bool open() const { return key_ != nullptr && key_ != INVALID_HANDLE_VALUE; }

 private:
  const HKEY key_;
};

// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: a value for each present port, its
// data the port's name ("\Device\Serial0" = "COM1").
std::vector<std::string> presentPorts() {
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &opened) !=
      ERROR_SUCCESS) {
    return {};
  }
  const RegistryKey key(opened);
  std::vector<std::string> ports;
  for (DWORD index = 0;; ++index) {
    std::vector<wchar_t> name(256);
    std::vector<wchar_t> data(256);
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD dataBytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    DWORD type = 0;
    const LONG status = ::RegEnumValueW(key.get(), index, name.data(), &nameSize, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data.data()), &dataBytes);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    if (std::string port = utf8FromWide(registryText(data, dataBytes)); !port.empty()) ports.push_back(port);
  }
  return ports;
}

std::wstring deviceProperty(HDEVINFO set, SP_DEVINFO_DATA& info, DWORD property) {
  std::vector<wchar_t> data(512);
  DWORD type = 0;
  DWORD needed = 0;
  if (!::SetupDiGetDeviceRegistryPropertyW(set, &info, property, &type, reinterpret_cast<BYTE*>(data.data()),
                                           static_cast<DWORD>(data.size() * sizeof(wchar_t)), &needed) ||
      (type != REG_SZ && type != REG_MULTI_SZ)) {
    return {};
  }
  // Of a list (the hardware IDs), its first string.
  return registryText(data, static_cast<DWORD>(data.size() * sizeof(wchar_t)));
}

std::string portNameOf(HDEVINFO set, SP_DEVINFO_DATA& info) {
  const RegistryKey key(::SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ));
  if (!key.open()) return "";
  std::vector<wchar_t> data(64);
  DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  DWORD type = 0;
  if (::RegQueryValueExW(key.get(), L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return "";
  }
  return utf8FromWide(registryText(data, bytes));
}

void addNamings(const GUID& guid, DWORD flags, std::vector<ComPortNaming>& namings) {
  const HDEVINFO set = ::SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags);
  if (set == INVALID_HANDLE_VALUE) return;
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof(info);
    if (!::SetupDiEnumDeviceInfo(set, index, &info)) break;
    ComPortNaming naming;
    naming.port = portNameOf(set, info);
    if (naming.port.empty()) continue;
    naming.friendlyName = utf8FromWide(deviceProperty(set, info, SPDRP_FRIENDLYNAME));
    naming.hardwareId = utf8FromWide(deviceProperty(set, info, SPDRP_HARDWAREID));
    namings.push_back(std::move(naming));
  }
  ::SetupDiDestroyDeviceInfoList(set);
}

// The key `name` under `parent`, opened for reading; not open when absent.
HKEY openKey(HKEY parent, const std::wstring& name) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return nullptr;
  return opened;
}

// The names of the subkeys of `key`.
std::vector<std::wstring> subkeys(HKEY key) {
  std::vector<std::wstring> names;
  for (DWORD index = 0;; ++index) {
    std::vector<wchar_t> name(256);
    DWORD size = static_cast<DWORD>(name.size());
    const LONG status = ::RegEnumKeyExW(key, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_SUCCESS) names.emplace_back(name.data(), size);
  }
  return names;
}

FtdiPortParameters parametersOf(HKEY key) {
  FtdiPortParameters parameters;
  std::vector<wchar_t> data(64);
  DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  DWORD type = 0;
  if (::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes) ==
          ERROR_SUCCESS &&
      type == REG_SZ) {
    parameters.portName = utf8FromWide(registryText(data, bytes));
  }
  DWORD timer = 0;
  bytes = sizeof(timer);
  if (::RegQueryValueExW(key, L"LatencyTimer", nullptr, &type, reinterpret_cast<BYTE*>(&timer), &bytes) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && bytes == sizeof(timer)) {
    parameters.latencyTimer = timer;
  }
  return parameters;
}

// HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\<device>\<instance>\Device
// Parameters of every instance the FTDI driver has made.
std::vector<FtdiPortParameters> ftdiPortParameters() {
  const RegistryKey bus(openKey(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS"));
  if (!bus.open()) return {};
  std::vector<FtdiPortParameters> found;
  for (const std::wstring& device : subkeys(bus.get())) {
    const RegistryKey deviceKey(openKey(bus.get(), device));
    if (!deviceKey.open()) continue;
    for (const std::wstring& instance : subkeys(deviceKey.get())) {
      const RegistryKey parameters(openKey(deviceKey.get(), instance + L"\\Device Parameters"));
      if (parameters.open()) found.push_back(parametersOf(parameters.get()));
    }
  }
  return found;
}

// Windows lets one program hold a port: an exclusive open that is refused
// finds it in use. (Wine does not refuse a second open.)
bool inUse(const std::string& port) {
  const std::string name = comPortPath(port);  // ASCII
  const std::wstring path(name.begin(), name.end());
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
    return false;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

}  // namespace

const std::string_view kLastResortSerialDevice = "COM1";

std::vector<SerialDeviceInfo> findSerialDevices(const std::string& /*root*/) {
  std::vector<ComPortNaming> namings;
  addNamings(kComPortInterface, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE, namings);
  addNamings(kPortsClass, DIGCF_PRESENT, namings);
  std::vector<SerialDeviceInfo> devices = comPortList(presentPorts(), namings, inUse);
  addLatencyTimers(devices, ftdiPortParameters());
  return devices;
}

}  // namespace velna
