// What a process is matched on in the excluded-applications list, on a
// made-up /proc: sandboxed and packaged applications by the name users see,
// stable across runs and updates.
#include "platform/linux/process_identity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace kv::desktoptest {
namespace {

namespace fs = std::filesystem;

// One row of the table: the files a fake /proc entry holds and the id ApplicationIdOfProcess is
// expected to return for it; name only labels the failure trace.
struct FakeProcess {
  const char* name;
  std::optional<std::string> exe;          // the target of <pid>/exe; none: the link is missing
  std::optional<std::string> flatpakInfo;  // <pid>/root/.flatpak-info
  std::string environ;                     // <pid>/environ, NUL-separated
  // The expected answer; none when the process cannot be identified, as when its exe link is
  // missing.
  std::optional<std::string> id;
};

TEST(ProcessIdentityTest, ApplicationsAreNamedAsUsersSeeThem) {
  // Each case gets its own pid directory, so the order here only decides which pid a case lands
  // on, from 101 upward.
  const FakeProcess cases[] = {
      {"plain executable", "/usr/bin/gedit", std::nullopt, "", "/usr/bin/gedit"},
      {"flatpak application", "/app/bin/keepassxc",
       "[Application]\nname=org.keepassxc.KeePassXC\nruntime=runtime/org.kde.Platform/x86_64/6.6\n", "",
       "org.keepassxc.KeePassXC"},
      {"flatpak info without a name", "/app/bin/tool", "[Instance]\ninstance-id=1\n", "", "/app/bin/tool"},
      {"snap at a revision", "/snap/firefox/4793/usr/lib/firefox/firefox", std::nullopt, "",
       "/snap/firefox/current/usr/lib/firefox/firefox"},
      {"appimage", "/tmp/.mount_KeePasXq1w2e/usr/bin/keepassxc", std::nullopt,
       std::string("HOME=/home/u\0APPIMAGE=/home/u/Apps/KeePassXC.AppImage\0", 54), "/home/u/Apps/KeePassXC.AppImage"},
      {"appimage mount without its variable", "/tmp/.mount_Tool123/AppRun", std::nullopt,
       std::string("APPIMAGEX=/elsewhere\0", 21), "/tmp/.mount_Tool123/AppRun"},
      {"no executable link (another user's process)", std::nullopt, std::nullopt, "", std::nullopt},
  };
  // Cleared first, so entries left in the temp directory by an earlier run cannot stand in for
  // this run's pids.
  const fs::path proc = fs::path(testing::TempDir()) / "kv-fake-proc";
  fs::remove_all(proc);
  int pid = 100;
  for (const FakeProcess& c : cases) {
    SCOPED_TRACE(c.name);
    // Pre-increment: the first case is pid 101, and pid 100 is never created.
    const fs::path dir = proc / std::to_string(++pid);
    // root is always created, so a case without .flatpak-info still has the directory and only
    // lacks the file.
    fs::create_directories(dir / "root");
    if (c.exe) fs::create_symlink(*c.exe, dir / "exe");
    if (c.flatpakInfo) std::ofstream(dir / "root" / ".flatpak-info") << *c.flatpakInfo;
    // The string's explicit lengths and binary mode keep the embedded NULs that separate environ
    // entries; the file is written even when empty.
    std::ofstream(dir / "environ", std::ios::binary) << c.environ;
    EXPECT_EQ(platform::x11::ApplicationIdOfProcess(proc, static_cast<platform::ProcessId>(pid)), c.id);
  }
  // Pid 0 has no directory under the fake root, so no id is expected.
  EXPECT_EQ(platform::x11::ApplicationIdOfProcess(proc, 0), std::nullopt);
  fs::remove_all(proc);
}

}  // namespace
}  // namespace kv::desktoptest
