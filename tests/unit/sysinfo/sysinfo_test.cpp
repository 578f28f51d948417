/*
 * Checks the text that names the operating system. Windows is named from its version numbers, and
 * Linux from the os-release PRETTY_NAME plus the kernel release. The live Describe result is then
 * matched against either form.
 */
#include "sysinfo/sysinfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace kv::sysinfo {
namespace {

// The cases pin the rule: major 10 becomes Windows 11 from build 22000 (21999 stays 10), any major
// above 10 is 11, and versions below 10 are called Windows 10 whatever their build.
TEST(DescribeWindows, NamesWindows11FromBuild22000) {
  struct Case {
    uint32_t major, minor, build;
    const char* want;
  };
  const Case cases[] = {
      {10, 0, 21999, "Windows 10 (10.0 build 21999)"},
      {10, 0, 22000, "Windows 11 (10.0 build 22000)"},
      {10, 0, 26100, "Windows 11 (10.0 build 26100)"},
      {6, 3, 9600, "Windows 10 (6.3 build 9600)"},
      {6, 1, 30000, "Windows 10 (6.1 build 30000)"},
      {11, 0, 100, "Windows 11 (11.0 build 100)"},
  };
  for (const auto& c : cases) EXPECT_EQ(describeWindows(c.major, c.minor, c.build), c.want);
}

// Double or single quotes, backslash escapes, CR line ends and surrounding spaces are handled;
// comments and keys that only end in PRETTY_NAME are skipped, the last entry wins, and a missing
// or empty value gives "Linux".
TEST(PrettyName, ReadsTheShellStyleValue) {
  struct Case {
    const char* osRelease;
    const char* want;
  };
  const Case cases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME=Fedora\nPRETTY_NAME='Fedora Linux 40 (Workstation Edition)'", "Fedora Linux 40 (Workstation Edition)"},
      {"PRETTY_NAME=Arch\\ Linux\r\n", "Arch Linux"},
      {"PRETTY_NAME=\"My \\\"quoted\\\" \\\\ distro\"\n", "My \"quoted\" \\ distro"},
      {"# PRETTY_NAME=\"commented\"\nXPRETTY_NAME=\"other key\"\n  PRETTY_NAME=\"Indented\"  \n", "Indented"},
      {"PRETTY_NAME=\"first\"\nPRETTY_NAME=\"second\"\n", "second"},
      {"NAME=\"Something\"\nID=x\n", "Linux"},
      {"PRETTY_NAME=\"\"\n", "Linux"},
      {"", "Linux"},
  };
  for (const auto& c : cases) EXPECT_EQ(prettyName(c.osRelease), c.want) << c.osRelease;
}

TEST(DescribeLinux, CombinesDistributionAndKernel) {
  const char* debian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n";
  EXPECT_EQ(describeLinux(debian, "6.1.0-18-amd64"), "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64)");
  // An empty kernel release leaves just "(Linux)".
  EXPECT_EQ(describeLinux(debian, ""), "Debian GNU/Linux 12 (bookworm) (Linux)");
}

TEST(Describe, DescribesThisSystem) {
  // Whichever system runs the test (the Windows build's tests run under Wine).
  const std::regex expected(R"(.+ \(Linux [^)]+\)|Windows 1[01] \(\d+\.\d+ build \d+\))");
  const std::string description = Describe();
  EXPECT_TRUE(std::regex_match(description, expected)) << description;
}

}  // namespace
}  // namespace kv::sysinfo
