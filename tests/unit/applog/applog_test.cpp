/*
 * Tests the logger: the timestamp prefix, argument formatting, the removal of URL queries and
 * fragments, whole lines under concurrent writers, file setup with owner-only permissions and a
 * size limit, and the process-wide redirect. Lines are caught through a Writer callback. The file
 * tests use a random directory under the system temp folder, which TearDown removes. Expected
 * prefixes are rebuilt with localtime from the manual clock's time, so the checks hold in any time
 * zone.
 */
#include "applog/applog.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/platform_name.h"

namespace kv::applog {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::tm makeTm(int year, int month, int day, int hour, int min, int sec) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  return tm;
}

std::tm localTm(int64_t unixSeconds) {
  const auto t = static_cast<std::time_t>(unixSeconds);
  // std::localtime returns shared static storage, so the result is copied out at once.
  return *std::localtime(&t);  // the tests call it from one thread
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LinePrefix, PadsEveryFieldAndUsesA24HourClock) {
  struct Case {
    std::tm time;
    const char* want;
  };
  const Case cases[] = {
      {makeTm(2026, 12, 16, 10, 5, 3), "2026/12/16 10:05:03 "},
      {makeTm(2001, 1, 2, 0, 0, 0), "2001/01/02 00:00:00 "},
      {makeTm(1999, 9, 30, 23, 59, 59), "1999/09/30 23:59:59 "},
      {makeTm(987, 7, 4, 13, 1, 9), "0987/07/04 13:01:09 "},
  };
  for (const auto& c : cases) EXPECT_EQ(linePrefix(c.time), c.want);
}

// Collects whole lines; deliberately not thread-safe, so only the logger's
// own serialisation keeps it intact.
struct Capture {
  std::string text;
  Writer writer() {
    // Appends each call as given; the expected texts show that each call is one whole line with
    // its newline.
    return [this](std::string_view line) { text.append(line); };
  }
};

TEST(Logger, PrefixesLocalTimeAndFormatsArguments) {
  ManualClock clock(1'797'415'503);
  Capture console;
  Logger logger(clock, console.writer());

  logger.Log("queue: removed pasted item id={}, remaining {}", 42, 3);
  logger.Write("app: quit");

  const std::string prefix = linePrefix(localTm(clock.NowUnix()));
  // Log formats its arguments, and Write takes its text as is. The clock does not move, so both
  // lines carry the same prefix and end in a newline.
  EXPECT_EQ(console.text, prefix + "queue: removed pasted item id=42, remaining 3\n" + prefix + "app: quit\n");
}

TEST(Logger, URLsLoseTheirQueriesAndFragments) {
  struct Case {
    std::string_view message;
    std::string_view logged;
  };
  // Per the cases: the first ? or # after a scheme starts a cut that runs to the next space or
  // quote, including any nested URL. Text with no scheme and a bare scheme stay as written.
  static constexpr Case kCases[] = {
      {"devserver: open URL https://example.org/a?token=s3cret", "devserver: open URL https://example.org/a"},
      {"fetch http://h:8/p#frag?x failed", "fetch http://h:8/p failed"},
      {"get \"https://a/b?q=1\": timeout; then https://c/?k=v&w=2 too",
       "get \"https://a/b\": timeout; then https://c/ too"},
      {"no URL? fine #1", "no URL? fine #1"},
      {"plain https://example.org/path stays", "plain https://example.org/path stays"},
      {"nested https://a/?u=https://b/?t=1 end", "nested https://a/ end"},
      {"trailing https://", "trailing https://"},
  };
  for (const Case& c : kCases) EXPECT_EQ(withoutURLQueries(c.message), c.logged);

  ManualClock clock;
  Capture console;
  Logger logger(clock, console.writer());
  // Write applies the same removal before the prefix is added.
  logger.Write("open https://example.org/?token=abc");
  EXPECT_EQ(console.text, linePrefix(localTm(clock.NowUnix())) + "open https://example.org/\n");
}

TEST(Logger, ConcurrentLinesStayWhole) {
  ManualClock clock;
  std::string text;
  // Writes each line in two parts, inviting another thread in between.
  Logger logger(clock, [&text](std::string_view line) {
    // Splitting each line with a yield between the halves lets another writer in, unless the
    // logger serialises its calls to the writer.
    text.append(line.substr(0, line.size() / 2));
    std::this_thread::yield();
    text.append(line.substr(line.size() / 2));
  });

  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&logger, t] {
        for (int i = 0; i < kLines; ++i) logger.Log("worker {}: line {} of a somewhat longer message", t, i);
      });
    }
  }

  const auto lines = splitLines(text);
  // 4 threads times 500 lines is 2000. A torn line would change the count or fail the prefix or
  // suffix check.
  ASSERT_EQ(lines.size(), std::size_t{kThreads * kLines});
  const std::string prefix = linePrefix(localTm(clock.NowUnix()));
  for (const auto& line : lines) {
    ASSERT_TRUE(line.starts_with(prefix + "worker ")) << line;
    ASSERT_TRUE(line.ends_with(" of a somewhat longer message")) << line;
  }
}

class LoggerSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random number in the name keeps separate runs apart.
    dir_ = fs::temp_directory_path() / ("kv-applog-" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(fs::create_directories(dir_));
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path logPath() const { return dir_ / "kelvarine.log"; }

  fs::path dir_;
  ManualClock clock_;
  Capture console_;
};

TEST_F(LoggerSetup, CreatesOwnerOnlyFileAndWritesConsoleThenFile) {
  std::vector<std::string> seenInFileByConsole;
  // Reads the file on each console call, recording what the file held when the console got the
  // line.
  Logger logger(clock_, [&](std::string_view line) {
    seenInFileByConsole.push_back(readFile(logPath()));
    console_.text.append(line);
  });

  auto path = logger.Setup(dir_);
  ASSERT_TRUE(path.has_value()) << path.error().message;
  EXPECT_EQ(*path, logPath());

  // Windows has no POSIX modes: there the per-user profile folder's access list keeps the log private.
  if (platform::kPlatformName != "windows") {
    EXPECT_EQ(fs::status(logPath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }

  logger.Write("first");
  logger.Write("second");

  EXPECT_EQ(readFile(logPath()), console_.text);
  // The file has not yet got a line when the console writes it.
  const std::string prefix = linePrefix(localTm(clock_.NowUnix()));
  EXPECT_THAT(seenInFileByConsole, ElementsAre("", prefix + "first\n"));
}

TEST_F(LoggerSetup, NarrowsAnExistingWiderFileToOwnerOnly) {
  if (platform::kPlatformName == "windows") {
    GTEST_SKIP() << "Windows has no POSIX modes: the per-user profile folder's access list keeps the log private";
  }
  { std::ofstream(logPath()) << "old line\n"; }
  // 0644 lets group and others read. Setup must narrow this to owner read and write and keep the
  // content.
  fs::permissions(logPath(), fs::perms(0644));

  Logger logger(clock_, nullptr);
  ASSERT_TRUE(logger.Setup(dir_).has_value());

  EXPECT_EQ(fs::status(logPath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(readFile(logPath()), "old line\n");
}

TEST_F(LoggerSetup, DeletesOnlyAFileLargerThanTwoMebibytes) {
  struct Case {
    std::uintmax_t size;
    bool kept;
  };
  // A file of exactly kMaxLogFileBytes is kept and appended to. One byte more makes Setup delete
  // it, so only the new line remains.
  for (const Case c : {Case{kMaxLogFileBytes, true}, Case{kMaxLogFileBytes + 1, false}}) {
    SCOPED_TRACE(c.size);
    {
      std::ofstream(logPath(), std::ios::binary | std::ios::trunc) << "old line\n";
    }
    // resize_file pads the short file with zero bytes up to the case size.
    fs::resize_file(logPath(), c.size);

    Logger logger(clock_, nullptr);
    ASSERT_TRUE(logger.Setup(dir_).has_value());
    logger.Write("new line");

    const std::string text = readFile(logPath());
    const std::string line = linePrefix(localTm(clock_.NowUnix())) + "new line\n";
    if (c.kept) {
      EXPECT_EQ(text.size(), c.size + line.size());
      EXPECT_TRUE(text.starts_with("old line\n"));
      EXPECT_TRUE(text.ends_with(line));
    } else {
      EXPECT_EQ(text, line);
    }
  }
}

TEST_F(LoggerSetup, FailureKeepsLoggingToTheConsole) {
  Logger logger(clock_, console_.writer());

  // The directory does not exist, so Setup fails. The error names the log file, and the console
  // writer still gets later lines.
  auto path = logger.Setup(dir_ / "missing");
  ASSERT_FALSE(path.has_value());
  EXPECT_THAT(path.error().message, HasSubstr("kelvarine.log"));

  logger.Write("still here");
  EXPECT_THAT(console_.text, HasSubstr("still here\n"));
}

TEST(ScopedRedirect, CapturesTheProcessLoggerOnlyWhileAlive) {
  Capture outer;
  Capture inner;
  {
    ScopedRedirect redirectOuter(outer.writer());
    Log("hotkey: registered {}={}", "toggle", "Alt+C");
    {
      // While the inner redirect is alive it takes the process logger's lines; when it goes, they
      // return to the outer one.
      ScopedRedirect redirectInner(inner.writer());
      Log("inner");
    }
    Log("outer again");
  }
  EXPECT_THAT(splitLines(outer.text), ElementsAre(HasSubstr("hotkey: registered toggle=Alt+C"),
                                                  HasSubstr("outer again")));
  EXPECT_THAT(splitLines(inner.text), ElementsAre(HasSubstr("inner")));
}

}  // namespace
}  // namespace kv::applog
