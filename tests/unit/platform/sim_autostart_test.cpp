#include "platform/sim/autostart.h"

#include <gtest/gtest.h>

namespace kv::platform::sim {
namespace {

// The settings service's rollback relies on a failed change leaving the entry
// exactly as it was, and on removing a missing entry succeeding.
TEST(SimAutostartTest, FailedChangesLeaveTheEntryAlone) {
  SimAutostart autostart;
  EXPECT_TRUE(autostart.Disable().has_value()) << "no entry yet";
  ASSERT_TRUE(autostart.Enable("C:\\Kelvarine.exe").has_value());
  EXPECT_EQ(autostart.IsEnabled().value(), true);

  autostart.FailWith("access denied");
  EXPECT_EQ(autostart.Disable().error().message, "access denied");
  EXPECT_EQ(autostart.Enable("D:\\moved.exe").error().message, "access denied");
  EXPECT_EQ(autostart.IsEnabled().error().message, "access denied");
  EXPECT_EQ(autostart.Entry(), "C:\\Kelvarine.exe");
  EXPECT_EQ(autostart.Changes(), 4);

  autostart.FailWith("");
  ASSERT_TRUE(autostart.Disable().has_value());
  EXPECT_EQ(autostart.Entry(), std::nullopt);
}

}  // namespace
}  // namespace kv::platform::sim
