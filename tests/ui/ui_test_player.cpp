#include "ui_test_player.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace tamblor::test::ui_player {
namespace {

std::mutex g_lock;
std::vector<std::string> g_calls;
std::string g_name;
std::atomic<int> g_ticks{0};
std::atomic<int> g_song_ticks{0};
std::atomic<int> g_end_after{0};  // 0: the song never ends
std::atomic<int> g_song{0};

void Record(std::string call) {
  std::lock_guard guard(g_lock);
  g_calls.push_back(std::move(call));
}

std::uint8_t Load(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 1;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.rfind("TEST", 0) != 0) return 2;
  int end_after = 0;
  std::sscanf(text.c_str(), "TEST END %d", &end_after);
  g_end_after = end_after;
  const char* slash = std::strrchr(path, '/');
  {
    std::lock_guard guard(g_lock);
    g_name = slash ? slash + 1 : path;
  }
  Record("Load " + std::string(slash ? slash + 1 : path));
  return 0;
}

void Unload() { Record("Unload"); }

std::uint8_t Start(std::int32_t song) {
  g_song = song;
  g_song_ticks = 0;
  Record("Start " + std::to_string(song));
  return 0;
}

std::uint8_t Stop() {
  Record("Stop");
  return 0;
}

double Tick(double) {
  ++g_ticks;
  const int n = ++g_song_ticks;
  return g_end_after != 0 && n >= g_end_after ? -1.0 : 2.0;
}

std::int32_t Describe(std::int32_t kind, char* text) {
  if (kind == core::DescribeSongLimit) return kSongLimit;
  if (kind == core::DescribeInfo) {
    std::lock_guard guard(g_lock);
    std::snprintf(text, core::kInfoTextSize, "Test song\r\n%s", g_name.c_str());
  } else if (kind == core::DescribeStatus) {
    std::snprintf(text, core::kStatusTextSize, "song %d", g_song.load());
  }
  return 0;
}

std::uint8_t Refuse(const char*) { return 2; }
// Holding no file, it waits on without end: only the window can end such a thread.
double IdleTick(double) {
  ++g_ticks;
  return 2.0;
}

}  // namespace

std::uint8_t Install(core::PlayerDriver& table) {
  table = core::PlayerDriver{Load, Unload, Start, Stop, Tick, Describe};
  return 0;
}

std::uint8_t InstallRefusing(core::PlayerDriver& table) {
  table = core::PlayerDriver{Refuse, nullptr, nullptr, nullptr, IdleTick, nullptr};
  return 0;
}

std::vector<std::string> Calls() {
  std::lock_guard guard(g_lock);
  return g_calls;
}

int Ticks() { return g_ticks; }

void Reset() {
  std::lock_guard guard(g_lock);
  g_calls.clear();
  g_name.clear();
  g_ticks = 0;
}

}  // namespace tamblor::test::ui_player
