// The services' messages and overlays reach the user in the stored interface
// language: Chinese by default, English when the interface is English.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/desk.h"
#include "store/settings_keys.h"

namespace kv::services {
namespace {

using scenario::Args;
using scenario::Desk;
using shell::Json;

struct Language {
  const char* stored;
  bool english;
};
constexpr Language kLanguages[] = {{"zh-CN", false}, {"en-US", true}, {"en", true}};

class LanguageTest : public ::testing::Test {
 protected:
  void Use(const Language& language) {
    ASSERT_TRUE(desk.store->SetStringSetting(store::keys::kLanguage, language.stored).has_value());
  }

  std::string CallError(const std::string& method, Json args = Json::array()) {
    const auto result = desk.Call(method, std::move(args));
    return result ? "<no error>" : result.error().message;
  }

  Desk desk;
};

TEST_F(LanguageTest, ErrorsMeantForTheUser) {
  const std::string longQuery(1001, 'q');
  const struct {
    const char* method;
    Json args;
    const char* zh;
    const char* en;
  } cases[] = {
      {"QueueService.RestoreLastPasted", Json::array(), "没有可恢复的粘贴项", "No pasted item to restore"},
      {"QueueService.PastePrevious", Json::array(), "没有可粘贴的上一项", "No previous item to paste"},
      {"QueueService.MergeAndCopy", Json::array(), "队列为空", "The queue is empty"},
      {"QueueService.ImportFromClipboard", Json::array(), "剪贴板没有可导入的内容",
       "The clipboard has nothing to import"},
      {"ClipService.PastePlainText", Json::array(), "剪贴板没有文本", "The clipboard holds no text"},
      {"ClipService.ImportHistoryJSON", Args("{not json"), "无效的 JSON 格式", "The file is not valid JSON"},
      {"ClipService.ImportHistoryJSON", Args(R"({"clips": []})"), "导入文件中没有条目",
       "The import file has no entries"},
      {"ClipService.ListHistory", Args(0, 10, longQuery), "搜索内容过长（上限 1000 个字符）",
       "The search is too long (at most 1000 characters)"},
  };
  desk.Must("QueueService.Enable", Args(true));
  desk.clipboard.Copy(" \n ");
  desk.clipboard.WaitUntilHandled();
  for (const Language& language : kLanguages) {
    Use(language);
    for (const auto& c : cases) {
      EXPECT_EQ(CallError(c.method, c.args), language.english ? c.en : c.zh) << c.method << " in " << language.stored;
    }
  }
}

TEST_F(LanguageTest, QueueToasts) {
  for (const Language& language : kLanguages) {
    Use(language);
    desk.Must("QueueService.Enable", Args(true));
    desk.Copy("hello\nworld");
    desk.PressControlV();
    const std::vector<std::string> toasts = desk.ToastTexts();
    ASSERT_GE(toasts.size(), 2u) << language.stored;
    const auto last = toasts.end() - 2;
    if (language.english) {
      EXPECT_THAT(std::vector(last, toasts.end()),
                  ::testing::ElementsAre("✓  Queued #1 · hello world", "Queue empty · queue mode off"))
          << language.stored;
    } else {
      EXPECT_THAT(std::vector(last, toasts.end()),
                  ::testing::ElementsAre("✓  已入队 #1 · hello world", "队列已清空 · 已退出队列模式"))
          << language.stored;
    }
  }
}

}  // namespace
}  // namespace kv::services
