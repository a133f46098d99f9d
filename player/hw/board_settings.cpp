#include "player/hw/board_settings.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "player/hw/chip_conversions.h"

namespace tamblor::hw {

const char* KindName(BoardKind kind) {
  return kind == BoardKind::Brisko ? "Brisko" : "Ubrin";
}

std::string BoardSection(BoardKind kind, std::uint8_t board_number) {
  return std::string(KindName(kind)) + "-" + std::to_string(board_number + 1);
}

BoardValues DefaultBoardValues(BoardKind kind, std::uint8_t number) {
  BoardValues values;
  values.kind = kind;
  values.number = number;
  for (auto& selects : values.chip_selects) selects.assign(2, 0);
  return values;
}

std::string OutKey(ChipType type, int k) {
  char key[24];
  std::snprintf(key, sizeof key, "OUT_%.*s_%-2d", static_cast<int>(kChipNames[type].size()),
                kChipNames[type].data(), k);
  return key;
}

std::string ShownKey(const char* key) {
  std::string shown(key);
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

namespace {

constexpr const char* kSerialKey = "SN";
// The longest EmuChips list read.
constexpr std::size_t kMaxChipListLength = 1023;
// Chip numbers 1 and 2 of each type are always read (and added when missing).
constexpr int kAlwaysReadChips = 2;

std::optional<std::string> FindText(const IniStore& store, const char* section, const char* key,
                                    std::size_t most) {
  std::vector<char> text(most + 1, '\0');
  if (IniFind(store, section, key, static_cast<std::int32_t>(text.size()), text.data()) < 0)
    return std::nullopt;
  return std::string(text.data());
}

}  // namespace

BoardSettings ReadBoardSettings(const IniStore& whole, const std::string& section) {
  BoardSettings settings;
  settings.section = section;
  const char* s = section.c_str();
  const auto part = IniSectionOf(whole, s);  // the many keys below are looked for in it alone
  const IniStore& store = *part;
  settings.serial = FindText(store, s, kSerialKey, kMaxSerialLength);
  settings.emu_chips = FindText(store, s, kEmuChipsKey, kMaxChipListLength);
  for (std::size_t i = 0; i < kBoardOptions.size(); ++i)
    settings.options[i] = IniFindNumber(store, s, kBoardOptions[i].key);
  for (ChipType type = 0; type < kChipTypeCount; ++type) {
    auto& values = settings.chip_selects[type];
    for (int k = 1; k <= kChipsPerType; ++k) {
      const auto value = IniFindNumber(store, s, OutKey(type, k).c_str());
      if (k <= kAlwaysReadChips) {
        values.push_back(static_cast<std::uint8_t>(value.value_or(0)));
        continue;
      }
      if (!value || *value > kMaxChipSelect) break;
      values.push_back(static_cast<std::uint8_t>(*value));
    }
  }
  return settings;
}

namespace {

std::uint8_t OptionValue(const BoardSettings& board, std::size_t option) {
  return static_cast<std::uint8_t>(board.options[option].value_or(kBoardOptions[option].default_value));
}

}  // namespace

BoardValues ValuesOf(BoardKind kind, std::uint8_t number, const BoardSettings& settings) {
  BoardValues values;
  values.kind = kind;
  values.number = number;
  values.serial = settings.serial.value_or("");
  values.options = {OptionValue(settings, option::kChipReset), OptionValue(settings, option::kOpnaToOpnd),
                    OptionValue(settings, option::kOpl3ToOpl2), OptionValue(settings, option::kOpnClock),
                    OptionValue(settings, option::kFix76489)};
  values.chip_selects = settings.chip_selects;
  values.emu_chips = settings.emu_chips;
  return values;
}

std::uint8_t CompleteBoardSection(IniStore& store, const BoardSettings& settings) {
  const char* s = settings.section.c_str();
  const auto add = [&store, s](const char* key, const char* text) { return IniSet(store, s, key, 0, text); };
  if (!settings.serial && add(kSerialKey, "") != 0) return 2;
  for (std::size_t i = 0; i < kBoardOptions.size(); ++i) {
    if (settings.options[i]) continue;
    if (IniSet(store, s, kBoardOptions[i].key, kBoardOptions[i].default_value, nullptr) != 0) return 2;
  }
  for (ChipType type = 0; type < kChipTypeCount; ++type) {
    for (int k = 1; k <= kAlwaysReadChips; ++k) {
      const std::string key = OutKey(type, k);
      if (IniFindNumber(store, s, key.c_str())) continue;
      if (IniSet(store, s, key.c_str(), 0, nullptr) != 0) return 2;
    }
  }
  return 0;
}

std::string SectionText(const BoardValues& board) {
  const auto line = [](const std::string& key, const std::string& value) {
    return key + "=" + value + "\r\n";
  };
  std::string text = "[" + board.section() + "]\r\n" + line(kSerialKey, board.serial);
  const std::array<std::uint8_t, kBoardOptions.size()> options{
      board.options.chip_reset, board.options.opna_to_opnd, board.options.opl3_to_opl2,
      board.options.opn_clock, board.options.fix_76489};
  for (std::size_t i = 0; i < kBoardOptions.size(); ++i)
    text += line(kBoardOptions[i].key, std::to_string(options[i]));
  for (ChipType type = 0; type < kChipTypeCount; ++type) {
    const auto& selects = board.chip_selects[type];
    for (std::size_t k = 0; k < selects.size(); ++k)
      text += line(OutKey(type, static_cast<int>(k + 1)), std::to_string(selects[k]));
  }
  if (board.emu_chips) text += line(kEmuChipsKey, *board.emu_chips);
  return text;
}

BoardCounts ReadBoardCounts(const IniStore& store) {
  const auto count = [&store](BoardKind kind) {
    return static_cast<int>(IniFindNumber(store, kCountsSection, KindName(kind)).value_or(0) % 256);
  };
  return {count(BoardKind::Brisko), count(BoardKind::Ubrin)};
}

std::uint8_t CompleteBoardCounts(IniStore& store) {
  for (BoardKind kind : {BoardKind::Brisko, BoardKind::Ubrin}) {
    if (IniFindNumber(store, kCountsSection, KindName(kind))) continue;
    if (IniSet(store, kCountsSection, KindName(kind), 0, nullptr) != 0) return 2;
  }
  return 0;
}

std::vector<std::string> BoardSections(const BoardCounts& counts) {
  std::vector<std::string> sections;
  for (int i = 0; i < counts.brisko; ++i)
    sections.push_back(BoardSection(BoardKind::Brisko, static_cast<std::uint8_t>(i)));
  for (int i = 0; i < counts.ubrin; ++i)
    sections.push_back(BoardSection(BoardKind::Ubrin, static_cast<std::uint8_t>(i)));
  return sections;
}

namespace {

// Chip number (0-based) of a type has a chip-select value on the board.
bool HasChip(const BoardValues& board, ChipType type, int number) {
  const auto& values = board.chip_selects[type];
  return number >= 0 && static_cast<std::size_t>(number) < values.size() &&
         values[static_cast<std::size_t>(number)] != 0;
}

bool SoundsChip(const BoardValues& board, ChipType type) {
  const SoundingChips sounding = ChipsThatSound(board.options, type);
  if (!sounding.all) {
    for (int k : sounding.numbers) {
      if (HasChip(board, sounding.type, k)) return true;
    }
    return false;
  }
  for (int k = 0; k < kChipsPerType; ++k) {
    if (HasChip(board, type, k)) return true;
  }
  return false;
}

}  // namespace

std::vector<ChipType> ChipsWithoutBoard(const std::vector<ChipType>& used,
                                        const std::vector<BoardValues>& boards) {
  std::vector<ChipType> silent;
  for (ChipType type : used) {
    if (type >= kChipTypeCount) continue;
    bool sounds = false;
    for (const BoardValues& board : boards) sounds = sounds || SoundsChip(board, type);
    if (!sounds) silent.push_back(type);
  }
  return silent;
}

std::string NoBoardLine(ChipType type) {
  return std::string(kChipNames[type]) + ": no board has a chip-select value for it";
}

std::vector<std::string> NoBoardLines(const format::ChipSet& used, const std::vector<BoardValues>& boards) {
  std::vector<ChipType> types;
  for (ChipType t = 0; t < kChipTypeCount; ++t) {
    if (used.test(t)) types.push_back(t);
  }
  std::vector<std::string> lines;
  for (ChipType t : ChipsWithoutBoard(types, boards)) lines.push_back(NoBoardLine(t));
  return lines;
}

namespace {

bool IsNameChar(char c) {
  return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == '@' || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z') || c == '_';
}

// The name at the start of text (the store's own rule: name characters up to any other).
std::string_view LeadingName(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && IsNameChar(text[n])) ++n;
  return text.substr(0, n);
}

// "Brisko-3", "Ubrin-1": a board's section.
bool IsBoardSection(std::string_view section) {
  for (BoardKind kind : {BoardKind::Brisko, BoardKind::Ubrin}) {
    const std::string head = std::string(KindName(kind)) + "-";
    if (section.size() <= head.size() || section.substr(0, head.size()) != head) continue;
    const std::string_view number = section.substr(head.size());
    if (number.find_first_not_of("0123456789") == std::string_view::npos && number[0] != '0') return true;
  }
  return false;
}

bool IsBoardKey(std::string_view key) {
  if (key == kSerialKey || key == kEmuChipsKey) return true;
  for (const BoardOption& option : kBoardOptions) {
    if (key == ShownKey(option.key)) return true;
  }
  // OUT_<chip>_<k>, k from 1 to 64.
  constexpr std::string_view kOut = "OUT_";
  const std::size_t last = key.rfind('_');
  if (key.substr(0, kOut.size()) != kOut || last == std::string_view::npos || last < kOut.size())
    return false;
  const std::string_view chip = key.substr(kOut.size(), last - kOut.size());
  const std::string_view number = key.substr(last + 1);
  if (number.empty() || number.size() > 2 || number[0] == '0' ||
      number.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  const int k = std::stoi(std::string(number));
  return k >= 1 && k <= kChipsPerType &&
         std::find(kChipNames.begin(), kChipNames.end(), chip) != kChipNames.end();
}

bool IsCountKey(std::string_view key) {
  return key == KindName(BoardKind::Brisko) || key == KindName(BoardKind::Ubrin);
}

}  // namespace

std::vector<std::string> SettingsLint(const IniStore& store, const std::string& file_name) {
  std::vector<std::string> said;
  const std::string_view text(store.text.data() + store.first_line, store.length - store.first_line);
  std::string section;
  bool linted = false;  // the section is one whose keys the program knows
  // Each key's first value, by section and key.
  std::vector<std::pair<std::string, std::string>> seen;
  std::size_t line_number = 0, at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    ++line_number;
    at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    if (!line.empty() && line[0] == '[') {
      section = std::string(LeadingName(line.substr(1)));
      linted = IsBoardSection(section) || section == kCountsSection;
      continue;
    }
    const std::string_view key = LeadingName(line);
    if (!linted || key.empty()) continue;
    const std::string where = file_name + " line " + std::to_string(line_number) + ": ";
    const bool known = section == kCountsSection ? IsCountKey(key) : IsBoardKey(key);
    if (!known) {
      said.push_back(where + "unknown key " + std::string(key));
      continue;
    }
    std::string_view value = line.substr(key.size());
    while (!value.empty() && (value[0] == '=' || value[0] == ' ' || value[0] == '\t')) value.remove_prefix(1);
    const std::string id = section + "\n" + std::string(key);
    const auto first = std::find_if(seen.begin(), seen.end(), [&id](const auto& s) { return s.first == id; });
    if (first == seen.end()) {
      seen.emplace_back(id, std::string(value));
    } else if (first->second != value) {
      said.push_back(where + std::string(key) + " given again, the first value stands");
    }
  }
  return said;
}

std::uint8_t SetNumberIfChanged(IniStore& store, const char* section, const char* key, std::uint32_t value) {
  if (IniFindNumber(store, section, key) == value) return 0;
  return IniSet(store, section, key, value, nullptr);
}

std::uint8_t SetTextIfChanged(IniStore& store, const char* section, const char* key,
                              const std::string& value) {
  std::array<char, kMaxSerialLength + 2> current{};
  if (IniFind(store, section, key, static_cast<std::int32_t>(current.size()), current.data()) >= 0 &&
      value == current.data()) {
    return 0;
  }
  return IniSet(store, section, key, static_cast<std::uint32_t>(value.size()), value.c_str());
}

}  // namespace tamblor::hw
