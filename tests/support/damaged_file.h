#pragma once
// Damage of the kind a failing disk leaves in a database file.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace kv::testsupport {

// Fills the page of an SQLite file that holds `needle` with garbage; false
// when the text is not in the file.
inline bool OverwritePageHolding(const std::filesystem::path& file, std::string_view needle) {
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t at = bytes.find(needle);
  if (bytes.size() < 100 || at == std::string::npos) return false;
  // The page size, big-endian at offset 16 of the header.
  const size_t page = (size_t{static_cast<unsigned char>(bytes[16])} << 8) | static_cast<unsigned char>(bytes[17]);
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(at / page * page));
  const std::string garbage(page, '\x5a');
  out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  return static_cast<bool>(out);
}

}  // namespace kv::testsupport
