#include "player/cli/text_output.h"

namespace tamblor::cli {

void WriteCrLfText(std::FILE* out, const char* text) {
  char last = '\n';
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '\r' && p[1] == '\n') continue;
    std::fputc(*p, out);
    last = *p;
  }
  if (last != '\n') std::fputc('\n', out);
}

void ReportRefusedFile(const char* path) { std::fprintf(stderr, "File Open Failed. (%s)\n", path); }

}  // namespace tamblor::cli
