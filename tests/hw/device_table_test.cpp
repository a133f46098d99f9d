#include "player/hw/device_table.h"

#include <gtest/gtest.h>

#include "tests/support/recording_device.h"

namespace tamblor::hw {
namespace {

using test::CallLog;
using test::DeviceCall;
using test::RecordingDevice;

TEST(DeviceTable, EmptyTableBroadcastsNothing) {
  DeviceTable table;
  table.ResetAll();
  table.WriteAll(chip::YM2151, 0, 0, 0x20, 0xC7);
  table.FlushAll();
  table.CloseAll();
  EXPECT_EQ(table.count(), 0);
}

TEST(DeviceTable, WriteAllReachesEveryDeviceInTableOrder) {
  DeviceTable table;
  auto order = std::make_shared<CallLog>();
  // Both devices share one log, so the order between them shows.
  ASSERT_EQ(table.Fill(std::make_unique<RecordingDevice>(order), 0), 0);
  ASSERT_EQ(table.Fill(std::make_unique<RecordingDevice>(order), 1), 0);
  order->clear();
  table.WriteAll(chip::YM2413, 1, 0, 0x10, 0x55);
  table.FlushAll();
  const std::vector<DeviceCall> expected{
      {DeviceCall::Write, chip::YM2413, 1, 0, 0x10, 0x55},
      {DeviceCall::Write, chip::YM2413, 1, 0, 0x10, 0x55},
      {DeviceCall::Flush},
      {DeviceCall::Flush},
  };
  EXPECT_EQ(order->calls, expected);
}

TEST(DeviceTable, FailedOpenIsClosedAndNotCounted) {
  DeviceTable table;
  auto failed = std::make_shared<CallLog>();
  auto opened = std::make_shared<CallLog>();
  EXPECT_EQ(table.Fill(std::make_unique<RecordingDevice>(failed, 1), 0), 1);
  EXPECT_EQ(table.Fill(std::make_unique<RecordingDevice>(opened), 1), 0);
  EXPECT_EQ(table.count(), 1);
  EXPECT_EQ(failed->calls, (std::vector<DeviceCall>{{DeviceCall::Open, 0, 0}, {DeviceCall::Close}}));
  table.ResetAll();
  EXPECT_EQ(failed->Count(DeviceCall::Reset), 0u);
  EXPECT_EQ(opened->Count(DeviceCall::Reset), 1u);
}

TEST(DeviceTable, CountNeverPasses64) {
  DeviceTable table;
  auto log = std::make_shared<CallLog>();
  for (int i = 0; i < 64; ++i) ASSERT_EQ(table.Fill(std::make_unique<RecordingDevice>(log), i), 0);
  log->clear();
  EXPECT_NE(table.Fill(std::make_unique<RecordingDevice>(log), 64), 0);
  EXPECT_EQ(table.count(), 64);
  EXPECT_EQ(log->Count(DeviceCall::Open), 0u);  // the 65th board is not opened
}

TEST(DeviceTable, CloseAllClosesEachOnceAndKeepsTheCount) {
  DeviceTable table;
  auto log = std::make_shared<CallLog>();
  table.Fill(std::make_unique<RecordingDevice>(log), 0);
  table.Fill(std::make_unique<RecordingDevice>(log), 1);
  log->clear();
  table.CloseAll();
  EXPECT_EQ(log->Count(DeviceCall::Close), 2u);
  EXPECT_EQ(table.count(), 2);
  table.WriteAll(0, 0, 0, 0, 0x9F);  // reaches nothing, crashes nothing
  EXPECT_EQ(log->Count(DeviceCall::Write), 0u);
}

TEST(ChipCatalogue, FifteenSixCharacterNames) {
  ASSERT_EQ(kChipNames.size(), kChipTypeCount);
  for (auto name : kChipNames) EXPECT_EQ(name.size(), 6u) << name;
  EXPECT_EQ(kChipNames[chip::Y8950], "Y-8950");
  EXPECT_EQ(kChipNames[chip::AY8910], "AY8910");
}

}  // namespace
}  // namespace tamblor::hw
