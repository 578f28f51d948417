/*
 * Resolves binding tokens to Windows virtual-key codes and modifier flags, and turns legacy macOS
 * key codes back into tokens. lookupKey upper-cases the token once and then tries, in order, a
 * single letter or digit, F1-F12 and the named-key table. lookupMod and macVKToLetter scan their
 * fixed tables linearly.
 */
#include "hotkey/keys.h"

#include <array>
#include <string>
#include <utility>

#include "hotkey/case_map.h"

namespace kv::hotkey {
namespace {

struct NamedKey {
  std::string_view name;
  uint16_t vk;
};

constexpr std::array<NamedKey, 15> kNamedKeys{{
    {"ESC", 0x1B},
    {"ESCAPE", 0x1B},
    {"TAB", 0x09},
    {"ENTER", 0x0D},
    {"RETURN", 0x0D},
    {"SPACE", 0x20},
    {"DELETE", 0x2E},
    {"UP", 0x26},
    {"ARROWUP", 0x26},
    {"DOWN", 0x28},
    {"ARROWDOWN", 0x28},
    {"LEFT", 0x25},
    {"ARROWLEFT", 0x25},
    {"RIGHT", 0x27},
    {"ARROWRIGHT", 0x27},
}};

constexpr std::array<std::pair<std::string_view, uint32_t>, 5> kModifiers{{
    {"Alt", kModAlt},
    {"Control", kModControl},
    {"Shift", kModShift},
    {"Super", kModWin},
    {"Command", kModWin},
}};

// kVK_ANSI_* and kVK_F* codes of the macOS keyboard layout.
constexpr std::array<std::pair<int, std::string_view>, 48> kMacKeys{{
    {0, "A"},    {11, "B"},   {8, "C"},    {2, "D"},    {14, "E"},   {3, "F"},
    {5, "G"},    {4, "H"},    {34, "I"},   {38, "J"},   {40, "K"},   {37, "L"},
    {46, "M"},   {45, "N"},   {31, "O"},   {35, "P"},   {12, "Q"},   {15, "R"},
    {1, "S"},    {17, "T"},   {32, "U"},   {9, "V"},    {13, "W"},   {7, "X"},
    {16, "Y"},   {6, "Z"},    {29, "0"},   {18, "1"},   {19, "2"},   {20, "3"},
    {21, "4"},   {23, "5"},   {22, "6"},   {26, "7"},   {28, "8"},   {25, "9"},
    {122, "F1"}, {120, "F2"}, {99, "F3"},  {118, "F4"}, {96, "F5"},  {97, "F6"},
    {98, "F7"},  {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"},
}};

// 1..12 for "F1".."F12"; 0 for anything else.
int functionKeyNumber(std::string_view upper) {
  // Only "F" plus one or two characters can qualify. The leading-zero test below rejects forms
  // like "F05", and "F13" gives n = 13 and so 0.
  if (upper.size() < 2 || upper.size() > 3 || upper[0] != 'F') return 0;
  int n = 0;
  for (const char c : upper.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  if (upper[1] == '0' || n < 1 || n > 12) return 0;
  return n;
}

}  // namespace

std::optional<uint16_t> lookupKey(std::string_view token) {
  const std::string upper = UpperCase(token);
  if (upper.size() == 1) {
    const char c = upper[0];
    // Letters and digits use their upper-case ASCII code as the virtual-key code, e.g. "a" becomes
    // "A" and then 0x41.
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<uint16_t>(c);
  }
  // F1 maps to 0x70 and F12 to 0x70 + 11 = 0x7B.
  if (const int f = functionKeyNumber(upper); f != 0) return static_cast<uint16_t>(0x70 + f - 1);
  for (const auto& key : kNamedKeys) {
    if (key.name == upper) return key.vk;
  }
  return std::nullopt;
}

std::optional<uint32_t> lookupMod(std::string_view token) {
  for (const auto& [name, flag] : kModifiers) {
    // Unlike lookupKey there is no case folding, so "control" is not found.
    if (name == token) return flag;
  }
  return std::nullopt;
}

bool isFunctionKey(std::string_view token) {
  // Only the first two characters are checked: "F10" to "F12" pass on their "1", and a lower-case
  // "f1" fails.
  return token.size() >= 2 && token[0] == 'F' && token[1] >= '1' && token[1] <= '9';
}

std::optional<std::string_view> macVKToLetter(int code) {
  for (const auto& [mac, name] : kMacKeys) {
    if (mac == code) return name;
  }
  return std::nullopt;
}

}  // namespace kv::hotkey
