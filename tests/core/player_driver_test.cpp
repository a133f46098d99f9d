#include "player/core/player_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamblor::core {
namespace {

// Two players of the test's own: each accepts files whose name begins with its prefix and logs
// every call, so that the order of the dispatch shows.
std::vector<std::string> g_log;

template <char Prefix>
struct TestPlayer {
  static inline bool loaded = false;
  static std::uint8_t Load(const char* path) {
    g_log.push_back(std::string(1, Prefix) + ".Load");
    loaded = path[0] == Prefix;
    return loaded ? 0 : 2;
  }
  static void Unload() {
    g_log.push_back(std::string(1, Prefix) + ".Unload");
    loaded = false;
  }
  static std::uint8_t Install(PlayerDriver& table) {
    g_log.push_back(std::string(1, Prefix) + ".Install");
    table = PlayerDriver{};
    table.Load = Load;
    table.Unload = Unload;
    loaded = false;  // installing frees what the player still holds
    return 0;
  }
};
using First = TestPlayer<'v'>;
using Second = TestPlayer<'k'>;

TEST(DispatchFile, FirstPlayerThatAcceptsKeepsTheFile) {
  struct Case {
    const char* path;
    std::uint8_t result;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"v.vgm", 1, {"v.Install", "v.Load"}},
      {"k.vlk", 2, {"v.Install", "v.Load", "v.Unload", "k.Install", "k.Load"}},
      {"x.bin", 0, {"v.Install", "v.Load", "v.Unload", "k.Install", "k.Load", "k.Unload"}},
  };
  for (const Case& c : cases) {
    PlayerDriver table;
    g_log.clear();
    EXPECT_EQ(DispatchFileWith(table, c.path, First::Install, Second::Install), c.result) << c.path;
    EXPECT_EQ(g_log, c.calls) << c.path;
    // A refused file leaves the second player's operations, with nothing loaded.
    if (c.result == 0) {
      EXPECT_EQ(table.Load, &Second::Load);
      EXPECT_FALSE(First::loaded);
      EXPECT_FALSE(Second::loaded);
    }
  }
}

TEST(DispatchFile, SecondPlayersFileIsFreedOnlyWhenFirstRefuses) {
  PlayerDriver table;
  DispatchFileWith(table, "k.vlk", First::Install, Second::Install);
  ASSERT_TRUE(Second::loaded);
  DispatchFileWith(table, "v.vgm", First::Install, Second::Install);
  EXPECT_TRUE(Second::loaded);  // the second player was never installed again
  EXPECT_TRUE(First::loaded);
}

TEST(PlayerDriver, EmptySlotsAreSkippedWithTheirDefaultResults) {
  PlayerDriver table;
  char text[kInfoTextSize] = "untouched";
  EXPECT_EQ(CallDescribe(table, DescribeSongLimit, text), -1);
  EXPECT_EQ(CallDescribe(table, DescribeInfo, text), -1);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(CallTick(table, 16.0), -1.0);
  CallUnload(table);
  CallStop(table);
  EXPECT_NE(CallStart(table, 0), 0);
  EXPECT_NE(CallLoad(table, "x"), 0);
}

}  // namespace
}  // namespace tamblor::core
