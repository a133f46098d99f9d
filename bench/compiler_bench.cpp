// Compile throughput: megabytes of MML source per second, on a generated song whose track data
// fills most of the 130815-byte track data buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "compiler/compiler.h"

namespace {

// A realistic mix: directives, notes with lengths, dots and ties, loops, labels and calls,
// envelopes, parameters and comments, repeated until the data is about 120 KB.
std::string generatedSource() {
  std::string mml = "#TITLE Benchmark\n#CHIP AY8910\n#CHIP YM2413\n#TICK 192\n";
  int part = 0;
  while (mml.size() < 300000) {
    const std::string n = std::to_string(part % 1000);  // names are redefined, the tables hold 1024
    if (part % 200 == 0) mml += "#MUSIC " + std::to_string(part / 200) + "\n";
    mml += "#TRACK " + std::to_string(part % 32) + "," + std::to_string(part % 3 + 1) + "\n";
    mml += "// part " + n + "\n";
    mml += "T120 V200 Q2 @E{FF 02 | C0 04 | 00 00} @L{| 01 02 FF 02}\n";
    mml += "**P" + n + " O4 L8 [3 c d e f g4 a4. b8 > c2 < r4 ] c4&d8 e16 f+ g- /: a b :/\n";
    mml += "$$S" + n + " o5 c^12 d^12 e^12 ; $S" + n + " =7,x38 @3,5 Ns+1\n";
    mml += "o3 c8. d16 e8 f8 g4 r8 *P" + n + "\n";
    ++part;
  }
  return mml;
}

void BM_CompileSource(benchmark::State& state) {
  static const std::string source = generatedSource();
  std::FILE* sink = std::fopen("/dev/null", "w");
  int trackBytes = 0;
  for (auto _ : state) {
    auto compile = velkc::newCompileState(sink);
    velkc::openMainText(*compile, source, "bench.mml");
    velkc::compilePass(*compile);
    benchmark::DoNotOptimize(velkc::buildOutput(*compile));
    trackBytes = compile->outputPosition;
    if (compile->errorCount != 0) state.SkipWithError("the generated source does not compile cleanly");
  }
  std::fclose(sink);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
  state.counters["source_bytes"] = static_cast<double>(source.size());
  state.counters["track_bytes"] = trackBytes;
}
BENCHMARK(BM_CompileSource)->Unit(benchmark::kMillisecond);

}  // namespace
