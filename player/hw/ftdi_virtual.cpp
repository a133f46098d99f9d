#include "player/hw/ftdi_virtual.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "format/native_files.h"

namespace tamblor::hw {
namespace {

// Device indices are one byte wide on the link, so a bus holds at most 256 devices.
constexpr std::size_t kMaxVirtualDevices = 256;
constexpr std::size_t kSerialLength = 16;
constexpr const char* kVirtualDescription = "Tamblor virtual FTDI device";

// A virtual handle is the device index + 1, so that 0 stays "no handle".
constexpr FtdiHandle HandleOf(std::size_t index) {
  return static_cast<FtdiHandle>(index + 1);
}

std::size_t Slot(FtdiCall call) {
  return static_cast<std::size_t>(call);
}

std::FILE* OpenDumpFile(const std::string& dir, std::size_t index, const char* suffix) {
  if (dir.empty()) return nullptr;
  const std::string path = dir + "/ftdi" + std::to_string(index) + suffix;
  return format::OpenFile(path.c_str(), "ab");
}

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A positive decimal number of at most nine digits, or 0.
std::uint32_t PositiveNumber(std::string_view text) {
  if (text.empty() || text.size() > 9) return 0;
  std::uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

// Microseconds a byte takes on the lines of a device at that rate and mode.
double UsPerByte(std::uint32_t baud, bool bit_bang) {
  const double rate = baud == 0 ? kDefaultBaudRate : baud;
  const double bytes_per_s = bit_bang ? rate * kBitBangBytesPerBaud : rate / 10.0;
  return 1e6 / bytes_per_s;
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
  const bool all_digits = !setting.empty() && std::all_of(setting.begin(), setting.end(),
                                                          [](char c) { return c >= '0' && c <= '9'; });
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

double VirtualFtdiBus::NowUs() const {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - created_).count();
}

void VirtualFtdiBus::Log(Device& device, const char* text, bool failed, double at_us) {
  if (device.log) {
    const auto us = static_cast<long long>(at_us >= 0 ? at_us : NowUs());
    std::fprintf(device.log, "%lld %s%s\n", us, text, failed ? " FAIL" : "");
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
  const FtdiStatus status = DeviceCall(handle, FtdiCall::SetBaudRate, text);
  if (status == 0) Find(handle)->baud = rate;
  return status;
}

FtdiStatus VirtualFtdiBus::SetBitMode(FtdiHandle handle, std::uint8_t mask, std::uint8_t mode) {
  std::lock_guard guard(lock_);
  char text[32];
  std::snprintf(text, sizeof text, "SetBitMode 0x%02x %u", mask, mode);
  const FtdiStatus status = DeviceCall(handle, FtdiCall::SetBitMode, text);
  constexpr std::uint8_t kAsyncBitBang = 1;
  if (status == 0) Find(handle)->bit_bang = mode == kAsyncBitBang;
  return status;
}

FtdiStatus VirtualFtdiBus::SetTimeouts(FtdiHandle handle, std::uint32_t read_ms, std::uint32_t write_ms) {
  std::lock_guard guard(lock_);
  char text[40];
  std::snprintf(text, sizeof text, "SetTimeouts %u %u", read_ms, write_ms);
  const FtdiStatus status = DeviceCall(handle, FtdiCall::SetTimeouts, text);
  if (status == 0) Find(handle)->write_timeout_ms = write_ms;
  return status;
}

// A Write in time: it may stall first; its bytes then follow those still in the chip, one every
// us_per_byte; it returns once its last byte is in the chip's buffer (with draining on; else at
// once). A stall past the write time-out fails the Write when the time-out runs out.
FtdiStatus VirtualFtdiBus::Write(FtdiHandle handle, const std::uint8_t* bytes, std::uint32_t count,
                                 std::uint32_t* written) {
  std::unique_lock guard(lock_);
  if (written) *written = 0;
  bool failed = CountAndCheck(FtdiCall::Write);
  const std::uint32_t stall_ms = StallOf(calls_[Slot(FtdiCall::Write)]);
  Device* device = Find(handle);
  if (!device) return 1;
  // In virtual time a Write that nothing makes wait and no log line stamps reads no clock.
  const bool timed = !virtual_time_ || draining_ || stall_ms > 0 || device->log;
  const double called_us = timed ? NowUs() : 0.0;
  // The text only where it goes: a render makes a Write every few samples.
  char text[32] = "";
  if (device->log || recording_) std::snprintf(text, sizeof text, "Write %u", count);
  failed = failed || !device->open;
  const bool times_out = device->write_timeout_ms > 0 && stall_ms > device->write_timeout_ms;
  double returns_us = called_us + 1000.0 * (times_out ? device->write_timeout_ms : stall_ms);
  failed = failed || times_out;
  Log(*device, text, failed, called_us);
  if (!failed && timed) {
    const double us_per_byte = UsPerByte(device->baud, device->bit_bang);
    const double first_us = std::max(returns_us, device->wire_free_us);
    OnWire(static_cast<std::size_t>(device - devices_.data()), bytes, count, first_us, us_per_byte);
    device->wire_free_us = first_us + count * us_per_byte;
    if (draining_) returns_us = std::max(returns_us, device->wire_free_us - kChipBufferBytes * us_per_byte);
  }
  if (!failed) {
    if (device->bin && count > 0) {
      std::fwrite(bytes, 1, count, device->bin);
      std::fflush(device->bin);
    }
    if (recording_) device->record.bytes.insert(device->record.bytes.end(), bytes, bytes + count);
  }
  guard.unlock();
  // The caller waits as on the real driver; the bus is free for other devices meanwhile. A sleep
  // may end a little early (Windows' sleeps round to its timer), so it goes on to the moment. (A
  // Write that returns at once looks at no clock again: an emulated render makes one every few
  // samples.)
  if (returns_us > called_us) {
    const auto returns_at = created_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                           std::chrono::duration<double, std::micro>(returns_us));
    while (std::chrono::steady_clock::now() < returns_at) std::this_thread::sleep_until(returns_at);
  }
  if (failed) return 1;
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

void VirtualFtdiBus::StallNth(std::uint32_t nth, std::uint32_t ms) {
  std::lock_guard guard(lock_);
  stall_nth_.emplace_back(nth, ms);
}

std::uint32_t VirtualFtdiBus::StallOf(std::uint32_t nth) const {
  for (const auto& [n, ms] : stall_nth_)
    if (n == nth) return ms;
  return 0;
}

void VirtualFtdiBus::SetDraining(bool on) {
  std::lock_guard guard(lock_);
  draining_ = on;
}

void VirtualFtdiBus::ConfigureFromEnvironment() {
  if (const std::uint32_t k = PositiveNumber(Env("TAMBLOR_FTDI_FAIL_WRITE"))) FailNth(FtdiCall::Write, k);
  // K:MS
  const std::string_view stall = Env("TAMBLOR_FTDI_STALL");
  const std::size_t colon = stall.find(':');
  if (colon != std::string_view::npos) {
    const std::uint32_t k = PositiveNumber(stall.substr(0, colon));
    const std::uint32_t ms = PositiveNumber(stall.substr(colon + 1));
    if (k > 0 && ms > 0) StallNth(k, ms);
  }
  SetDraining(std::string_view(Env("TAMBLOR_FTDI_DRAIN")) != "0");
}

void VirtualFtdiBus::SetVirtualTime(bool on) {
  std::lock_guard guard(lock_);
  virtual_time_ = on;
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
