#include "player/hw/ftdi_virtual.h"

#include <algorithm>
#include <cstring>

namespace tamblor::hw {
namespace {

// Device indices are one byte wide on the link, so a bus holds at most 256 devices.
constexpr std::size_t kMaxVirtualDevices = 256;
constexpr std::size_t kSerialLength = 16;
constexpr const char* kVirtualDescription = "Tamblor virtual FTDI device";

// A virtual handle is the device index + 1, so that 0 stays "no handle".
constexpr FtdiHandle HandleOf(std::size_t index) { return static_cast<FtdiHandle>(index + 1); }

std::size_t Slot(FtdiCall call) { return static_cast<std::size_t>(call); }

std::FILE* OpenDumpFile(const std::string& dir, std::size_t index, const char* suffix) {
  if (dir.empty()) return nullptr;
  const std::string path = dir + "/ftdi" + std::to_string(index) + suffix;
  return std::fopen(path.c_str(), "ab");
}

}  // namespace

VirtualFtdiBus::VirtualFtdiBus(std::vector<std::string> serials, const std::string& dump_dir)
    : created_(std::chrono::steady_clock::now()) {
  if (serials.size() > kMaxVirtualDevices) serials.resize(kMaxVirtualDevices);
  devices_.resize(serials.size());
  for (std::size_t i = 0; i < serials.size(); ++i) {
    devices_[i].serial = serials[i].substr(0, kSerialLength);
    devices_[i].bin = OpenDumpFile(dump_dir, i, ".bin");
    devices_[i].log = OpenDumpFile(dump_dir, i, ".log");
  }
}

VirtualFtdiBus::~VirtualFtdiBus() {
  for (Device& d : devices_) {
    if (d.bin) std::fclose(d.bin);
    if (d.log) std::fclose(d.log);
  }
}

std::optional<std::vector<std::string>> VirtualFtdiBus::SerialsFromSetting(std::string_view setting) {
  if (setting.empty()) return std::vector<std::string>{"VIRTUAL0"};
  if (setting.front() != ':') return std::nullopt;
  setting.remove_prefix(1);
  const bool all_digits =
      !setting.empty() && std::all_of(setting.begin(), setting.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (all_digits) {
    if (setting.size() > 3) return std::nullopt;
    const std::size_t n = std::stoul(std::string(setting));
    if (n > kMaxVirtualDevices) return std::nullopt;
    std::vector<std::string> serials;
    for (std::size_t i = 0; i < n; ++i) serials.push_back("VIRTUAL" + std::to_string(i));
    return serials;
  }
  std::vector<std::string> serials;
  while (true) {
    const std::size_t comma = setting.find(',');
    serials.emplace_back(setting.substr(0, std::min(setting.substr(0, comma).size(), kSerialLength)));
    if (comma == std::string_view::npos) break;
    setting.remove_prefix(comma + 1);
  }
  if (serials.size() > kMaxVirtualDevices) return std::nullopt;
  return serials;
}

bool VirtualFtdiBus::CountAndCheck(FtdiCall call) {
  const std::uint32_t n = ++calls_[Slot(call)];
  if (fail_all_[Slot(call)]) return true;
  return std::any_of(fail_nth_.begin(), fail_nth_.end(),
                     [&](const auto& rule) { return rule.first == call && rule.second == n; });
}

void VirtualFtdiBus::Log(Device& device, const char* text, bool failed) {
  if (device.log) {
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - created_).count();
    std::fprintf(device.log, "%lld %s%s\n", static_cast<long long>(us), text, failed ? " FAIL" : "");
    std::fflush(device.log);
  }
  if (recording_) device.record.log.push_back(std::string(text) + (failed ? " FAIL" : ""));
}

VirtualFtdiBus::Device* VirtualFtdiBus::Find(FtdiHandle handle) {
  if (handle == kNoHandle || handle > devices_.size()) return nullptr;
  return &devices_[handle - 1];
}

FtdiStatus VirtualFtdiBus::CreateDeviceInfoList(std::uint32_t* count) {
  std::lock_guard guard(lock_);
  if (CountAndCheck(FtdiCall::CreateDeviceInfoList)) return 1;
  if (count) *count = static_cast<std::uint32_t>(devices_.size());
  return 0;
}

FtdiStatus VirtualFtdiBus::GetDeviceInfoList(std::vector<FtdiDeviceInfo>& list) {
  std::lock_guard guard(lock_);
  if (CountAndCheck(FtdiCall::GetDeviceInfoList)) return 1;
  list.assign(devices_.size(), FtdiDeviceInfo{});
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    std::memcpy(list[i].serial.data(), devices_[i].serial.data(), devices_[i].serial.size());
    std::strncpy(list[i].description.data(), kVirtualDescription, list[i].description.size() - 1);
  }
  return 0;
}

FtdiStatus VirtualFtdiBus::Open(int index, FtdiHandle* handle) {
  std::lock_guard guard(lock_);
  const bool fail = CountAndCheck(FtdiCall::Open);
  if (index < 0 || static_cast<std::size_t>(index) >= devices_.size()) return 1;  // nothing attached there
  Device& device = devices_[index];
  const bool failed = fail || device.open;
  Log(device, "Open", failed);
  if (failed) return 1;
  device.open = true;
  if (handle) *handle = HandleOf(index);
  return 0;
}

// The calls on an open device: counted, logged, refused on a closed device or when made to fail.
FtdiStatus VirtualFtdiBus::DeviceCall(FtdiHandle handle, FtdiCall call, const char* text) {
  const bool fail = CountAndCheck(call);
  Device* device = Find(handle);
  if (!device) return 1;
  const bool failed = fail || !device->open;
  Log(*device, text, failed);
  return failed ? 1 : 0;
}

FtdiStatus VirtualFtdiBus::SetBaudRate(FtdiHandle handle, std::uint32_t rate) {
  std::lock_guard guard(lock_);
  char text[32];
  std::snprintf(text, sizeof text, "SetBaudRate %u", rate);
  return DeviceCall(handle, FtdiCall::SetBaudRate, text);
}

FtdiStatus VirtualFtdiBus::SetBitMode(FtdiHandle handle, std::uint8_t mask, std::uint8_t mode) {
  std::lock_guard guard(lock_);
  char text[32];
  std::snprintf(text, sizeof text, "SetBitMode 0x%02x %u", mask, mode);
  return DeviceCall(handle, FtdiCall::SetBitMode, text);
}

FtdiStatus VirtualFtdiBus::SetTimeouts(FtdiHandle handle, std::uint32_t read_ms, std::uint32_t write_ms) {
  std::lock_guard guard(lock_);
  char text[40];
  std::snprintf(text, sizeof text, "SetTimeouts %u %u", read_ms, write_ms);
  return DeviceCall(handle, FtdiCall::SetTimeouts, text);
}

FtdiStatus VirtualFtdiBus::Write(FtdiHandle handle, const std::uint8_t* bytes, std::uint32_t count,
                                 std::uint32_t* written) {
  std::lock_guard guard(lock_);
  char text[32];
  std::snprintf(text, sizeof text, "Write %u", count);
  if (written) *written = 0;
  const FtdiStatus status = DeviceCall(handle, FtdiCall::Write, text);
  if (status != 0) return status;
  Device& device = *Find(handle);
  if (device.bin && count > 0) {
    std::fwrite(bytes, 1, count, device.bin);
    std::fflush(device.bin);
  }
  if (recording_) device.record.bytes.insert(device.record.bytes.end(), bytes, bytes + count);
  if (written) *written = count;
  return 0;
}

FtdiStatus VirtualFtdiBus::Read(FtdiHandle handle, std::uint8_t* /*bytes*/, std::uint32_t count,
                                std::uint32_t* read) {
  std::lock_guard guard(lock_);
  char text[32];
  std::snprintf(text, sizeof text, "Read %u", count);
  // Nothing comes back from a virtual device's lines.
  if (read) *read = 0;
  return DeviceCall(handle, FtdiCall::Read, text);
}

FtdiStatus VirtualFtdiBus::Close(FtdiHandle handle) {
  std::lock_guard guard(lock_);
  const FtdiStatus status = DeviceCall(handle, FtdiCall::Close, "Close");
  // A failed close still lets the device go, so that it can be opened again.
  if (Device* device = Find(handle)) device->open = false;
  return status;
}

void VirtualFtdiBus::FailNth(FtdiCall call, std::uint32_t nth) {
  std::lock_guard guard(lock_);
  fail_nth_.emplace_back(call, nth);
}

void VirtualFtdiBus::FailAll(FtdiCall call, bool fail) {
  std::lock_guard guard(lock_);
  fail_all_[Slot(call)] = fail;
}

std::uint32_t VirtualFtdiBus::CallCount(FtdiCall call) const {
  std::lock_guard guard(lock_);
  return calls_[Slot(call)];
}

void VirtualFtdiBus::SetRecording(bool on) {
  std::lock_guard guard(lock_);
  recording_ = on;
}

void VirtualFtdiBus::ClearRecords() {
  std::lock_guard guard(lock_);
  for (Device& d : devices_) d.record = Record{};
}

}  // namespace tamblor::hw
