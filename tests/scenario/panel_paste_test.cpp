// Picking an entry in the panel pastes it into the window the panel was
// opened over.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "scenario/desk.h"

namespace kv::scenario {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks that choosing an entry through PasteToFocus hides the panel, brings back the window the
// panel was opened over and presses Control+V there, and that a failing paste presses no key and
// records no use. IdOf and UseCountOf both read the first 50 entries of the unfiltered history and
// look an entry up, by content or by id. IdOf records a test failure and returns 0 when the
// content is absent; UseCountOf returns -1 when the id is gone, which the deleted-entry case
// expects.
int64_t IdOf(Desk& desk, std::string_view content) {
  const Json page = desk.Must("ClipService.ListHistory", Args(0, 50, ""));
  for (const Json& clip : page["list"]) {
    if (clip["content"] == content) return clip["id"].get<int64_t>();
  }
  ADD_FAILURE() << "no entry " << content;
  return 0;
}

int64_t UseCountOf(Desk& desk, int64_t id) {
  const Json page = desk.Must("ClipService.ListHistory", Args(0, 50, ""));
  for (const Json& clip : page["list"]) {
    if (clip["id"] == id) return clip["useCount"].get<int64_t>();
  }
  return -1;
}

TEST(PanelPaste, PastesTheEntryIntoTheRememberedWindow) {
  Desk desk;
  desk.Copy("first");
  desk.Copy("second");
  desk.TogglePanel();
  ASSERT_TRUE(desk.PanelVisible());
  // The editor is not in front while the panel is up, so finding it in front afterwards shows the
  // paste restored it.
  ASSERT_NE(desk.desktop.ForegroundWindow(), desk.editor);

  const int64_t id = IdOf(desk, "first");
  EXPECT_EQ(desk.Must("ClipService.PasteToFocus", Args(id)), Json());

  EXPECT_FALSE(desk.PanelVisible());
  EXPECT_EQ(desk.desktop.ForegroundWindow(), desk.editor);
  EXPECT_THAT(desk.EditorChords(), ElementsAre("Control+V"));
  EXPECT_EQ(desk.EditorText(), "first");
  EXPECT_EQ(desk.Delivered("panel:shown").back(), false);
  // The use count goes from 0 to 1 with the single paste.
  EXPECT_EQ(UseCountOf(desk, id), 1);
  // The paste was the program's own write: no new entry, the order is unchanged.
  EXPECT_THAT(desk.History(), ElementsAre("second", "first"));
  // Suppression of the hook's Control+V must be lifted once the paste is done.
  EXPECT_FALSE(desk.hook.cmdVSuppressed()) << "the queue trigger is back on after the paste";
}

TEST(PanelPaste, FailedPastePressesNoKeyAndRecordsNoUse) {
  struct Case {
    const char* name;
    std::function<int64_t(Desk&)> arrange;  // the id to paste
    std::string error;
    int64_t useCount;  // afterwards; -1: the entry is gone
  };
  const Case cases[] = {
      {"clipboard cannot be opened",
       [](Desk& desk) {
         // The clipboard fails to open, so the paste stops before any key is pressed and the use
         // count stays at 0.
         desk.clipboard.SetInitError("OpenClipboard failed");
         return IdOf(desk, "first");
       },
       "OpenClipboard failed", 0},
      {"entry deleted meanwhile",
       [](Desk& desk) {
         const int64_t id = IdOf(desk, "first");
         // Deleting first makes the lookup fail with the store's no-rows message, and UseCountOf
         // then finds no entry and returns -1.
         desk.Must("ClipService.Delete", Args(id));
         return id;
       },
       "sql: no rows in result set", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desk desk;
    desk.Copy("first");
    desk.TogglePanel();
    const int64_t id = c.arrange(desk);

    const auto result = desk.Call("ClipService.PasteToFocus", Args(id));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.error);
    // Releases may be recorded, but no key may have gone down: every recorded event must be a
    // key-up.
    for (const auto& event : desk.keyboard.Events()) EXPECT_TRUE(event.keyUp) << "key down: " << event.key;
    EXPECT_THAT(desk.EditorChords(), IsEmpty());
    EXPECT_FALSE(desk.hook.cmdVSuppressed());
    EXPECT_EQ(UseCountOf(desk, id), c.useCount);
  }
}

}  // namespace
}  // namespace kv::scenario
