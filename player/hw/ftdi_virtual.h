// The virtual FTDI bus: in-process devices that accept every call, for machines without a board
// and for tests. Device i keeps what it was sent, in files under a dump folder and, when asked, in
// memory:
//
//   DIR/ftdi<i>.bin   every byte of every successful Write, appended
//   DIR/ftdi<i>.log   one line per call: "<microseconds since the bus was made> <Call> <arguments>",
//                     with " FAIL" at the end when the call failed
//
// A device that is open cannot be opened again, as with real devices. Any call can be made to fail
// on purpose (FailNth, FailAll) so that link loss and open failures can be tried.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/hw/ftdi_api.h"

namespace tamblor::hw {

enum class FtdiCall : std::uint8_t {
  CreateDeviceInfoList,
  GetDeviceInfoList,
  Open,
  SetBaudRate,
  SetBitMode,
  SetTimeouts,
  Write,
  Read,
  Close,
};
inline constexpr std::size_t kFtdiCallCount = 9;

class VirtualFtdiBus : public FtdiApi {
 public:
  // What one device has seen, kept in memory while recording is on.
  struct Record {
    std::vector<std::uint8_t> bytes;  // the bytes of every successful Write
    std::vector<std::string> log;     // the log lines without their time stamps ("Write 392")
  };

  // One device per entry of serials; an empty entry is a device without a serial number. With a
  // dump folder, the .bin and .log files of each device are opened there for appending.
  explicit VirtualFtdiBus(std::vector<std::string> serials, const std::string& dump_dir = {});
  ~VirtualFtdiBus() override;
  VirtualFtdiBus(const VirtualFtdiBus&) = delete;
  VirtualFtdiBus& operator=(const VirtualFtdiBus&) = delete;

  // The serial numbers that the text after "virtual" names: "" one device, ":N" N devices
  // (VIRTUAL0, VIRTUAL1, ...), ":A,B,..." one device per name (16 characters at most are kept).
  // Nothing when the text is malformed.
  static std::optional<std::vector<std::string>> SerialsFromSetting(std::string_view setting);

  FtdiStatus CreateDeviceInfoList(std::uint32_t* count) override;
  FtdiStatus GetDeviceInfoList(std::vector<FtdiDeviceInfo>& list) override;
  FtdiStatus Open(int index, FtdiHandle* handle) override;
  FtdiStatus SetBaudRate(FtdiHandle handle, std::uint32_t rate) override;
  FtdiStatus SetBitMode(FtdiHandle handle, std::uint8_t mask, std::uint8_t mode) override;
  FtdiStatus SetTimeouts(FtdiHandle handle, std::uint32_t read_ms, std::uint32_t write_ms) override;
  FtdiStatus Write(FtdiHandle handle, const std::uint8_t* bytes, std::uint32_t count,
                   std::uint32_t* written) override;
  FtdiStatus Read(FtdiHandle handle, std::uint8_t* bytes, std::uint32_t count, std::uint32_t* read) override;
  FtdiStatus Close(FtdiHandle handle) override;

  // Failure injection. The nth call of that kind on the bus, counted from 1 since the bus was made,
  // fails (several may be set). FailAll makes every call of that kind fail until it is turned off.
  void FailNth(FtdiCall call, std::uint32_t nth);
  void FailAll(FtdiCall call, bool fail);
  // How many calls of that kind the bus has had.
  std::uint32_t CallCount(FtdiCall call) const;

  // Keeps each device's bytes and log lines in memory from now on (off by default, so that a long
  // play does not grow memory).
  void SetRecording(bool on);
  const Record& record(std::size_t device) const { return devices_[device].record; }
  void ClearRecords();
  std::size_t device_count() const { return devices_.size(); }
  bool is_open(std::size_t device) const { return devices_[device].open; }

 private:
  struct Device {
    std::string serial;
    bool open = false;
    std::FILE* bin = nullptr;
    std::FILE* log = nullptr;
    Record record;
  };

  // The device an open handle names, or nullptr for a handle that names no device.
  Device* Find(FtdiHandle handle);
  // Counts the call and tells whether it is to fail.
  bool CountAndCheck(FtdiCall call);
  // One log line for the device: "<us> <text>[ FAIL]".
  void Log(Device& device, const char* text, bool failed);
  FtdiStatus DeviceCall(FtdiHandle handle, FtdiCall call, const char* text);

  mutable std::mutex lock_;
  std::vector<Device> devices_;
  std::chrono::steady_clock::time_point created_;
  std::array<std::uint32_t, kFtdiCallCount> calls_{};
  std::array<bool, kFtdiCallCount> fail_all_{};
  std::vector<std::pair<FtdiCall, std::uint32_t>> fail_nth_;
  bool recording_ = false;
};

// The USB backend (libftdi1).
std::unique_ptr<FtdiApi> MakeUsbFtdi();
// The backend that the environment names (TAMBLOR_FTDI, TAMBLOR_FTDI_DUMP, TAMBLOR_FTDI_FAIL_WRITE).
std::unique_ptr<FtdiApi> MakeFtdiFromEnvironment();

}  // namespace tamblor::hw
