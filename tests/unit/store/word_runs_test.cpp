// Long words matched through the trigrams that few clips hold, placed by
// their offsets: the same clips as the whole word's phrase.
#include "store/word_runs.h"

#include <nlohmann/json.hpp>

#include <set>

#include "base/manual_task_runner.h"
#include "base/fold.h"
#include "store_fixture.h"

namespace kv::store::testing {
namespace {

using Runs = std::vector<std::pair<std::string, int64_t>>;

Runs Plain(const std::vector<WordRun>& runs) {
  Runs out;
  for (const auto& run : runs) out.emplace_back(run.text, run.offset);
  return out;
}

std::vector<std::string> Repeated(const std::string& text, int times) { return std::vector<std::string>(times, text); }

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(WordRuns, LeavesOutCommonTrigramsWhileTheRestCoverTheWord) {
  const auto level = Repeated("level novel", 30);
  struct Case {
    const char* name;
    std::string word;
    std::vector<std::string> sample;
    Runs runs;
  } cases[] = {
      {"a common trigram in the middle", "kavelti", level, {{"kave", 0}, {"elti", 3}}},
      {"a word folded by the caller", fold::Text("KaVÉLtI"), level, {{"kave", 0}, {"elti", 3}}},
      {"the same trigram at both ends and inside", "velvelvel", level, {{"velve", 0}, {"elvel", 4}}},
      {"letters beyond ASCII count as one character", "übervelkö", level, {{"überve", 0}, {"elkö", 5}}},
      {"five letters, the middle one left out", "kavel", Repeated("ave vel", 30), {{"kav", 0}, {"vel", 2}}},
      // The most common goes first; the next one would leave 'e' uncovered.
      {"neighbours left out while covered",
       "kavelti",
       Joined(Repeated("level save melt", 20), Repeated("level", 10)),
       {{"kav", 0}, {"elti", 3}}},
      {"common only at the ends", "velkavel", level, {{"velkavel", 0}}},
      {"no common trigram", "kavelti", Repeated("plain", 30), {{"kavelti", 0}}},
      {"a word common itself", "kavelti", Joined(Repeated("kavelti", 2), Repeated("level", 28)), {{"kavelti", 0}}},
      {"rare enough", "kavelti", Joined(Repeated("kavelti", 1), Repeated("level", 29)), {{"kave", 0}, {"elti", 3}}},
      {"too short to split", "avel", level, {{"avel", 0}}},
      {"no sample", "kavelti", {}, {{"kavelti", 0}}},
      {"invalid UTF-8", "kavel\xFFti", level, {{"kavel\xFFti", 0}}},
      {"CJK", "开发velti工具", level, {{"开发velti工具", 0}}},
      {"a pasted word", "kavelti" + std::string(60, 'x'), level, {{"kavelti" + std::string(60, 'x'), 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Plain(WordRuns(c.word, c.sample)), c.runs) << c.name;
  }
}

TEST(WordRuns, LayoutListsEachWordsOffsets) {
  const std::string a = "kavelti", b = "fox";
  const std::vector<std::vector<WordRun>> words = {{{a, 0}, {a, 3}}, {{b, 0}}, {{a, 0}, {a, 2}, {a, 7}}};
  EXPECT_EQ(RunsLayout(words), "0,3 0 0,2,7");
}

// Clips that hold the runs of a split word at other distances, in the other
// order, overlapping or repeated must not match; the newest clips make
// "vel" common so the words below are split.
class SplitWordSearchTest : public StoreTest {
 protected:
  static constexpr int64_t kStart = 1'700'000'000;
  inline static const std::vector<std::string> kTricky = {
      "kavelti", "the KAVELTI case", "kave elti", "kaveelti", "kavvelti", "eltikave", "kavelkavelti",
      "kave kavelti elti", "velvexelvel", "velvelvel", "velvelve lvel", "xvelvelvelvelx", "elvelvelve",
      "ÜBERVELKÖ", "übervelkö und kavelti", "überve elkö", "KaVeLtI velvelvel", "fox kavelti velvelvel ka",
      "kavelti ka", "ka kave elti",
  };

  // The tricky texts with a filler after each, oldest first.
  static std::vector<std::string> TrickyTexts() {
    std::vector<std::string> texts;
    for (size_t i = 0; i < kTricky.size(); ++i) {
      texts.push_back(kTricky[i]);
      texts.push_back("novel level " + std::to_string(i));  // a match on every other row at most
    }
    return texts;
  }
  static std::vector<std::string> NewestFillers() {
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i) texts.push_back("level novel " + std::to_string(i));
    return texts;
  }

  // Each filter answers what a substring search does: every page of two,
  // the count and capped counts.
  void ExpectSubstringResults(const std::vector<std::string>& newestFirst) {
    std::vector<std::string> sample;
    for (size_t i = 0; i < 200; ++i) sample.push_back(fold::Text(newestFirst[i]));
    for (const char* word : {"kavelti", "velvelvel", "übervelkö"}) {
      // Else the fixture tests the whole phrase.
      ASSERT_GT(WordRuns(fold::Text(word), sample).size(), 1u) << word;
    }
    for (const char* filter : {"kavelti", "KAVELTI", "velvelvel", "übervelkö", "ÜBERVELKÖ", "kavelti velvelvel",
                               "velvelvel kavelti", "kavelti fox velvelvel", "kavelti ka", "ka kavelti",
                               "übervelkö kavelti", "kavelti novel"}) {
      SCOPED_TRACE(filter);
      const auto want = SubstringMatches(newestFirst, filter);
      EXPECT_EQ(History(filter), want);
      const auto size = static_cast<int64_t>(want.size());
      EXPECT_EQ(*store->CountHistory(filter), size);
      for (int64_t cap : {int64_t{1}, size - 1, size, size + 1}) {
        if (cap <= 0) continue;
        EXPECT_EQ(*store->CountHistory(filter, cap), std::min(cap, size)) << cap;
      }
      for (int64_t offset = 0; offset <= size; ++offset) {
        auto page = store->ListHistory(offset, 2, filter);
        ASSERT_TRUE(page);
        const auto end = std::min(offset + 2, size);
        EXPECT_EQ(Contents(*page), std::vector<std::string>(want.begin() + offset, want.begin() + end)) << offset;
      }
    }
  }
};

TEST_F(SplitWordSearchTest, FindsWhatTheWholeWordFinds) {
  auto all = TrickyTexts();
  const auto fillers = NewestFillers();
  all.insert(all.end(), fillers.begin(), fillers.end());
  for (const auto& text : all) Add(text);
  ExpectSubstringResults({all.rbegin(), all.rend()});
}

// Imported clips wait for the index and are searched by substring beside
// the index's matches, then found through the index once it holds them.
TEST_F(SplitWordSearchTest, FindsWhatTheWholeWordFindsWhileClipsWaitForTheIndex) {
  store.reset();
  ManualTaskRunner runner(kStart + 1000);  // the imported times lie before it
  auto opened = Store::Open(dir.path(), runner);
  ASSERT_TRUE(opened) << opened.error().message;
  store = std::move(*opened);
  auto capture = [&](const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
      ASSERT_TRUE(store->AddClip(text, kSourceWatch, false));
      runner.clock().SetUnix(runner.clock().NowUnix() + 1);
    }
  };

  std::vector<std::string> imported;
  nlohmann::json doc;
  for (const auto& text : TrickyTexts()) {
    imported.push_back(text + " doc");
    doc["clips"].push_back({{"content", imported.back()}, {"createdAt", kStart + std::ssize(imported)}});
  }
  capture(TrickyTexts());
  ASSERT_TRUE(store->ImportHistoryJSON(doc.dump()));
  capture(NewestFillers());
  std::vector<std::string> newestFirst = imported;
  for (const auto& texts : {TrickyTexts(), NewestFillers()}) {
    newestFirst.insert(newestFirst.end(), texts.begin(), texts.end());
  }
  std::ranges::reverse(newestFirst);

  ASSERT_GT(*store->SearchBacklog(), 0);
  ExpectSubstringResults(newestFirst);
  runner.Advance(IdleMaintenance::kIdle * 3);
  ASSERT_EQ(*store->SearchBacklog(), 0);
  ExpectSubstringResults(newestFirst);
  EXPECT_TRUE(store->Close());
  store.reset();
  runner.Shutdown();
}

}  // namespace
}  // namespace kv::store::testing
