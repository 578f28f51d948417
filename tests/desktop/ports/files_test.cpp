// The Linux ports that need no X server: the autostart entry and the system.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "../../support/temp_dir.h"
#include "platform/linux/autostart.h"
#include "platform/linux/system.h"
#include "x_session.h"

namespace kv::desktoptest {
namespace {

// Reads a whole file into a string; a file that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(XdgAutostartTest, EntryRoundTripsWithTheExactPath) {
  testsupport::TempDir config;
  platform::x11::XdgAutostart autostart(config.path());
  EXPECT_EQ(autostart.IsEnabled(), false);
  EXPECT_TRUE(autostart.Disable().has_value());  // nothing to remove is fine

  // Contains a space, double quotes, a dollar sign and a percent sign, each of which the Exec key
  // must quote or escape.
  const std::string path = "/opt/My Apps/kelvarine \"beta\" $HOME 100%/kelvarine";
  ASSERT_TRUE(autostart.Enable(path).has_value());
  EXPECT_EQ(autostart.IsEnabled(), true);
  const std::string entry = readFile(config.path() / "autostart" / "kelvarine.desktop");
  EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << entry;
  // The file holds the path in double quotes, with each " and $ preceded by two backslashes and %
  // doubled. For example, "beta" becomes \\"beta\\" and 100% becomes 100%%.
  EXPECT_NE(entry.find("\nExec=\"/opt/My Apps/kelvarine \\\\\"beta\\\\\" \\\\$HOME 100%%/kelvarine\"\n"),
            std::string::npos)
      << entry;
  // No temporary file is left beside the entry once Enable returns.
  EXPECT_FALSE(std::filesystem::exists(config.path() / "autostart" / "kelvarine.desktop.tmp"));

  ASSERT_TRUE(autostart.Enable("/usr/bin/kelvarine").has_value());  // rewritten, not appended
  EXPECT_NE(readFile(autostart.EntryPath()).find("Exec=\"/usr/bin/kelvarine\"\n"), std::string::npos);
  ASSERT_TRUE(autostart.Disable().has_value());
  EXPECT_EQ(autostart.IsEnabled(), false);
}

TEST(XdgAutostartTest, AnEntrySwitchedOffByTheDesktopIsNotEnabled) {
  testsupport::TempDir config;
  platform::x11::XdgAutostart autostart(config.path());
  std::filesystem::create_directories(config.path() / "autostart");
  // Hidden=true marks the entry as switched off, so the file existing is not enough to count as
  // enabled.
  std::ofstream(autostart.EntryPath()) << "[Desktop Entry]\nType=Application\nExec=kelvarine\nHidden=true\n";
  EXPECT_EQ(autostart.IsEnabled(), false);
}

TEST(XdgAutostartTest, AnUnwritableDirectoryIsAnError) {
  testsupport::TempDir config;
  // A plain file named autostart blocks creating the directory, so Enable must fail with a message
  // that names it.
  std::ofstream(config.path() / "autostart") << "a file where the directory belongs";
  platform::x11::XdgAutostart autostart(config.path());
  auto enabled = autostart.Enable("/usr/bin/kelvarine");
  ASSERT_FALSE(enabled.has_value());
  EXPECT_NE(enabled.error().message.find("autostart"), std::string::npos) << enabled.error().message;
}

TEST(LinuxSystemTest, DescriptionNamesTheDistributionAndKernel) {
  testsupport::TempDir dir;
  std::ofstream(dir.path() / "os-release") << "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
                                             "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
  std::ofstream(dir.path() / "bare") << "NAME=Plain\nVERSION_ID=3.1\n";
  // PRETTY_NAME is used when present. Without it, NAME and VERSION_ID are joined without quotes,
  // and a missing file falls back to Linux. Each form is followed by the kernel in parentheses.
  EXPECT_TRUE(platform::x11::LinuxSystem(dir.path() / "os-release").Description().starts_with(
      "Debian GNU/Linux 12 (bookworm) (Linux "));
  EXPECT_TRUE(platform::x11::LinuxSystem(dir.path() / "bare").Description().starts_with("Plain 3.1 (Linux "));
  EXPECT_TRUE(platform::x11::LinuxSystem(dir.path() / "missing").Description().starts_with("Linux (Linux "));
}

// A stand-in xdg-open on PATH records its arguments, one per line.
TEST(LinuxSystemTest, OpenURLPassesTheAddressAsOneArgumentWithoutAShell) {
  testsupport::TempDir dir;
  const auto log = dir.path() / "args";
  const auto opener = dir.path() / "xdg-open";
  // The script appends each argument as its own line, then renames the log to .done. The .done
  // file therefore appears only after every argument is written.
  std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log.string()
                        << "'; done\nmv '" << log.string() << "' '" << log.string() << ".done'\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH");
  setenv("PATH", (dir.path().string() + ":" + oldPath).c_str(), 1);

  // Spaces, ;, &, $() and backticks would split the text or run commands under a shell. The log
  // must hold the URL as one unchanged line.
  const std::string url = "https://example.test/a b?q=1;touch /tmp/kv-pwned&x=$(id)`id`";
  platform::x11::LinuxSystem system;
  auto opened = system.OpenURL(url);
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  ASSERT_TRUE(XSession::WaitUntil([&] { return std::filesystem::exists(log.string() + ".done"); }));
  EXPECT_EQ(readFile(log.string() + ".done"), url + "\n");

  EXPECT_FALSE(system.OpenURL("--help").has_value());  // never an option of the opener
}

}  // namespace
}  // namespace kv::desktoptest
