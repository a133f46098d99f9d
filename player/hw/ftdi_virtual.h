// The virtual FTDI bus: in-process devices that accept every call, for machines without a board
// and for tests. Device i keeps what it was sent, in files under a dump folder and, when asked, in
// memory:
//
//   DIR/ftdi<i>.bin   every byte of every successful Write, appended
//   DIR/ftdi<i>.log   one line per call: "<microseconds since the bus was made> <Call> <arguments>",
//                     with " FAIL" at the end when the call failed
//
// A device that is open cannot be opened again, as with real devices. Any call can be made to fail
// on purpose (FailNth, FailAll) so that link loss and open failures can be tried, and any Write
// can be made to stall (StallNth), as one to a board that stops taking bytes.
//
// The link behaves like the real one in time. In asynchronous bit-bang mode the FTDI chip clocks
// the bytes out at kBitBangBytesPerBaud times the baud rate set (921 600 bytes a second at the
// 230400 the boards use; without bit-bang, a byte is a 10-bit serial frame, baud / 10). The
// host's bytes wait in the chip's buffer of kChipBufferBytes; a Write returns once its last byte
// is in that buffer, so with draining on (SetDraining) a Write blocks while the buffer is full,
// as the real driver does. Every Write's bytes get their times on the wire whether it blocks or
// not (OnWire). A stalled Write starts moving bytes MS ms late; past the write time-out the link
// gave with SetTimeouts it fails after that time-out instead.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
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

// Bytes a second clocked out in asynchronous bit-bang mode per baud of the rate set. FTDI's
// note on the R-series bit-bang modes speaks of a clock of 16 times the baud rate, but a
// full-speed USB link carries about one megabyte a second at most; libftdi1 sets the rate in
// bit-bang mode as 4 times the baud rate it is given, and 4 x 230400 = 921 600 B/s is what the
// USB link can sustain. We take 4.
inline constexpr std::uint32_t kBitBangBytesPerBaud = 4;
// The chip's buffer for the bytes the host sends (the FT232R's 256-byte receive buffer).
inline constexpr std::uint32_t kChipBufferBytes = 256;
// The rate a device runs at before SetBaudRate.
inline constexpr std::uint32_t kDefaultBaudRate = 230400;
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
  // The nth Write on the bus (counted from 1) stalls for ms milliseconds before its bytes move.
  void StallNth(std::uint32_t nth, std::uint32_t ms);
  // With draining on, a Write blocks while the chip's buffer is full (off by default: tests that
  // send megabytes stay fast; the programs turn it on, see MakeFtdiFromEnvironment).
  void SetDraining(bool on);

  // The fault injection and link timing the environment asks for: TAMBLOR_FTDI_FAIL_WRITE=K,
  // TAMBLOR_FTDI_STALL=K:MS, TAMBLOR_FTDI_DRAIN=0 (draining is on unless it says 0).
  void ConfigureFromEnvironment();

  // Keeps each device's bytes and log lines in memory from now on (off by default, so that a long
  // play does not grow memory).
  void SetRecording(bool on);
  const Record& record(std::size_t device) const { return devices_[device].record; }
  void ClearRecords();
  std::size_t device_count() const { return devices_.size(); }
  bool is_open(std::size_t device) const { return devices_[device].open; }

 protected:
  // Every successful Write's bytes as they go out on device's lines: byte i leaves at
  // first_us + i * us_per_byte, in microseconds since the bus was made. Called with the bus's
  // lock held, before the Write returns; the virtual bus keeps no more than its dump.
  virtual void OnWire(std::size_t /*device*/, const std::uint8_t* /*bytes*/, std::uint32_t /*count*/,
                      double /*first_us*/, double /*us_per_byte*/) {}
  // For a bus whose boards run on a clock of their own (a render's virtual time) and that keeps
  // OnWire's default: a Write that nothing makes wait (no draining, no stall, no log line to stamp)
  // then reads no clock, and its bytes leave the link's wire model as they came (a render makes a
  // Write every few samples).
  void SetVirtualTime(bool on);

 private:
  struct Device {
    std::string serial;
    bool open = false;
    std::uint32_t baud = kDefaultBaudRate;
    bool bit_bang = false;
    std::uint32_t write_timeout_ms = 0;  // 0: none set
    double wire_free_us = 0.0;           // when the last byte sent so far has left the chip
    std::FILE* bin = nullptr;
    std::FILE* log = nullptr;
    Record record;
  };

  // The device an open handle names, or nullptr for a handle that names no device.
  Device* Find(FtdiHandle handle);
  // Counts the call and tells whether it is to fail.
  bool CountAndCheck(FtdiCall call);
  // Microseconds since the bus was made.
  double NowUs() const;
  // One log line for the device: "<us> <text>[ FAIL]", stamped at_us or now.
  void Log(Device& device, const char* text, bool failed, double at_us = -1.0);
  // How long the Write that is the nth on the bus stalls; 0 for none.
  std::uint32_t StallOf(std::uint32_t nth) const;
  FtdiStatus DeviceCall(FtdiHandle handle, FtdiCall call, const char* text);

  mutable std::mutex lock_;
  std::vector<Device> devices_;
  std::chrono::steady_clock::time_point created_;
  std::array<std::uint32_t, kFtdiCallCount> calls_{};
  std::array<bool, kFtdiCallCount> fail_all_{};
  std::vector<std::pair<FtdiCall, std::uint32_t>> fail_nth_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stall_nth_;  // (nth Write, ms)
  bool recording_ = false;
  bool draining_ = false;
  bool virtual_time_ = false;
};

// The USB backend: libftdi1 on Linux; on Windows FTDI's D2XX driver, which says through the
// context's messages when it is not installed.
std::unique_ptr<FtdiApi> MakeUsbFtdi(Context& context);

}  // namespace tamblor::hw
