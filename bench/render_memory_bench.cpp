// Peak memory of the whole render, `tamblor-cli render SONG -o OUT.wav --seconds S`, for songs of
// a minute and of an hour: the generated songs of render_bench (render_songs.h) as plain VGM and
// as gzip VGM, and a Velk song (examples/ay8910_lantern_quest.mml) looped for as long. Each render
// is a process of its own, forked from this small one and run from start to end; peak_MiB is its
// maximum resident set size as the system reports it when it ends (the figure of
// `/usr/bin/time -v`, "Maximum resident set size").
//
//   cmake --build build -j6 --target render_memory_bench tamblor-cli
//   build/bench/render_memory_bench                                   # every song, about 3 min
//   build/bench/render_memory_bench --benchmark_filter=3600           # the hour only
//
// The songs and the sound files are written to a temporary folder (an hour of WAV is 635 MB),
// which is removed at the end. The settings folder is an empty one of its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/render_songs.h"
#include "compiler/in_memory.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kVelkSource = TAMBLOR_SOURCE_DIR "/examples/ay8910_lantern_quest.mml";
constexpr double kMiB = 1024.0 * 1024.0;

enum class Packing { Plain, Gzip, Velk };

struct Song {
  std::string family;  // a render_songs family, or "Velk"
  Packing packing;
  int seconds;
};

bool WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool WriteGzipFile(const fs::path& path, const Bytes& bytes) {
  gzFile out = gzopen(path.c_str(), "wb9");
  if (out == nullptr) return false;
  const bool written =
      gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())) == static_cast<int>(bytes.size());
  return gzclose(out) == Z_OK && written;
}

// The song's file in folder; empty when it cannot be made.
fs::path MakeSong(const fs::path& folder, const Song& song) {
  if (song.packing == Packing::Velk) {
    const fs::path path = folder / "lantern_quest.velk";
    std::FILE* quiet = std::fopen("/dev/null", "w");
    if (quiet == nullptr) return {};
    const velkc::MemoryCompile compiled = velkc::compileToMemory(kVelkSource, quiet, quiet);
    std::fclose(quiet);
    return !compiled.bytes.empty() && WriteFile(path, compiled.bytes) ? path : fs::path();
  }
  for (const tamblor::bench::RenderSong& made : tamblor::bench::RenderSongs()) {
    if (made.name != song.family) continue;
    const Bytes bytes = made.make(song.seconds);
    const bool gzip = song.packing == Packing::Gzip;
    const fs::path path =
        folder / (song.family + "-" + std::to_string(song.seconds) + (gzip ? ".vgz" : ".vgm"));
    return (gzip ? WriteGzipFile(path, bytes) : WriteFile(path, bytes)) ? path : fs::path();
  }
  return {};
}

// Runs the render as a child process; its maximum resident set size in bytes, or -1 when it did
// not end well.
long long PeakOfRender(const fs::path& folder, const fs::path& song, const Song& what) {
  const std::string out = (folder / "out.wav").string();
  const std::string seconds = std::to_string(what.seconds);
  const std::string settings = (folder / "settings").string();
  std::vector<const char*> args = {"tamblor-cli", "render",    song.c_str(),   "-o",
                                   out.c_str(),   "--seconds", seconds.c_str()};
  if (what.packing == Packing::Velk) args.insert(args.end(), {"--loops", "0"});
  args.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    execv(TAMBLOR_CLI, const_cast<char* const*>(args.data()));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1;
  fs::remove(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<long long>(usage.ru_maxrss) * 1024;  // Linux counts it in KiB
}

const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path dir = fs::temp_directory_path() / ("render_memory_bench." + std::to_string(getpid()));
    fs::create_directories(dir / "settings");
    return dir;
  }();
  return folder;
}

void BM_RenderPeakMemory(benchmark::State& state, Song song) {
  const fs::path path = MakeSong(Folder(), song);
  if (path.empty()) {
    state.SkipWithError("cannot write the song");
    return;
  }
  long long peak = -1;
  for (auto _ : state) peak = PeakOfRender(Folder(), path, song);
  const auto file_size = static_cast<double>(fs::file_size(path));
  fs::remove(path);
  if (peak < 0) {
    state.SkipWithError("render failed");
    return;
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / kMiB;
  state.counters["file_MiB"] = file_size / kMiB;
}

}  // namespace

int main(int argc, char** argv) {
  const auto add = [](const Song& song, const char* extension) {
    const std::string name = song.family + "." + extension + "/" + std::to_string(song.seconds);
    benchmark::RegisterBenchmark(name.c_str(), BM_RenderPeakMemory, song)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
  };
  for (const int seconds : {60, 3600}) {
    for (const char* family : {"YM2612", "YM2608", "SN76489"}) {
      add({family, Packing::Plain, seconds}, "vgm");
      add({family, Packing::Gzip, seconds}, "vgz");
    }
    add({"Velk", Packing::Velk, seconds}, "velk");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(Folder(), ignored);
  return 0;
}
