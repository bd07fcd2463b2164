/*
 * Drives the logger and reads its output back in two ways: from a private console file whose lines
 * are parsed into their fields, and from a sink that copies records into a shared list. Lines are
 * written on a separate writer thread, so a test calls flush() or shutdown() before it looks at
 * either of them. One helper blocks the writer inside the sink, which lets a test fill the queue
 * to a known depth. Exit behaviour is watched from outside, on the standard error of a helper
 * program. The FFmpeg tests use the process-wide logger, whose level and sink they put back
 * afterwards.
 */
#include "engine/ff/ffmpeg_log.h"
#include "engine/runtime/logger.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <fstream>
#include <future>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace vemo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened gives an empty string and no error, so a caller cannot tell a
// missing file from an empty one.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// std::getline drops the line end and adds no empty entry after the last one, so "a\nb\n" and
// "a\nb" both give two lines.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The temporary stream closes at the end of the statement, so the text has left its buffer before
// the caller opens the same path.
void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A private logger whose console copy goes to a file the test can read.
class ConsoleFile {
public:
    ConsoleFile() : path_(testing::scratch_folder("logger") / "console.txt") {
        file_ = std::fopen(path_.c_str(), "wb");
        // Throwing here means the destructor never runs, so fclose is not reached with a null
        // stream.
        if (!file_)
            throw std::runtime_error("cannot open the console file");
    }
    // The tests declare the ConsoleFile before the Logger. Locals are destroyed in reverse order,
    // so the logger is gone before its stream is closed.
    ~ConsoleFile() { std::fclose(file_); }
    // A copy would close the same stream a second time.
    ConsoleFile(const ConsoleFile&) = delete;
    ConsoleFile& operator=(const ConsoleFile&) = delete;

    std::FILE* file() const { return file_; }
    // Opens the path afresh and so sees just what has left the stdio buffer of file_; flush or
    // shut down the logger first.
    std::vector<std::string> lines() const { return split_lines(read_text(path_)); }

private:
    fs::path path_;
    std::FILE* file_ = nullptr;
};

// The default values are what parse_line returns for a line of another shape.
struct ParsedLine {
    std::string level;
    int thread = 0;
    std::string category;
    std::string message;
};

// The empty check matters twice: std::all_of is true for an empty range, and number() would throw
// on an empty field.
bool is_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Call is_digits first, because std::stoi throws on text without digits. Leading zeros are fine:
// "007" gives 7.
int number(std::string_view digits) {
    return std::stoi(std::string(digits));
}

// "hh:mm:ss.mmm" with each field in range.
bool is_time_text(std::string_view t) {
    // The length test comes first so that the fixed indexes below stay inside the text:
    // 2+1+2+1+2+1+3 = 12 characters.
    if (t.size() != 12 || t[2] != ':' || t[5] != ':' || t[8] != '.')
        return false;
    if (!is_digits(t.substr(0, 2)) || !is_digits(t.substr(3, 2)) || !is_digits(t.substr(6, 2)) ||
        !is_digits(t.substr(9, 3)))
        return false;
    // The milliseconds need no range test, as three digits cannot exceed 999.
    return number(t.substr(0, 2)) < 24 && number(t.substr(3, 2)) < 60 &&
           number(t.substr(6, 2)) < 60;
}

// Parses "hh:mm:ss.mmm [L] [n] category: message"; fails the test on any other shape.
ParsedLine parse_line(const std::string& line) {
    const std::string_view text(line);
    // Column 18 is where the thread number starts: 12 characters of time, " [" at 12, the letter
    // at 14 and "] [" at 15. In "12:34:56.789 [I] [3] job: hi" thread_end is 19 and category_end
    // is 24.
    const std::size_t thread_end = text.size() > 18 ? text.find("] ", 18) : text.npos;
    // Takes the first ": " after the thread number, so the message may hold further ones: "job: a:
    // b" splits into "job" and "a: b". A category that contained ": " itself would be cut short.
    const std::size_t category_end =
        thread_end == text.npos ? text.npos : text.find(": ", thread_end);
    // A found category_end implies a found thread_end and more than 18 characters. Testing it
    // first keeps the substr calls below in range and the subtraction from wrapping around.
    const bool shaped = category_end != text.npos && is_time_text(text.substr(0, 12)) &&
                        text.substr(12, 2) == " [" && text.substr(15, 3) == "] [" &&
                        is_digits(text.substr(18, thread_end - 18));
    if (!shaped) {
        // Records the failure without leaving the test, so the caller goes on to its remaining
        // lines.
        ADD_FAILURE() << "not a log line: " << line;
        return {};
    }
    // Copies the fields into strings, because text is just a view of the caller's line.
    return {std::string(text.substr(14, 1)), number(text.substr(18, thread_end - 18)),
            std::string(text.substr(thread_end + 2, category_end - thread_end - 2)),
            std::string(text.substr(category_end + 2))};
}

// Collects what the sink of a logger receives; the sink shares the list, so it stays valid
// whatever is destroyed first.
class SinkRecords {
public:
    // Owns its strings, so a record can be kept after the call that delivered the views has
    // returned.
    struct Record {
        LogLevel level;
        std::string category;
        std::string message;
    };

    Logger::Sink sink() const {
        return
            [state = state_](LogLevel level, std::string_view category, std::string_view message) {
                // The writer thread appends while the test thread may be reading, so both sides
                // take this lock.
                std::lock_guard lock(state->mutex);
                state->records.push_back({level, std::string(category), std::string(message)});
            };
    }
    // Returns a copy made under the lock, which the caller can walk through while the writer goes
    // on appending.
    std::vector<Record> records() const {
        std::lock_guard lock(state_->mutex);
        return state_->records;
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<Record> records;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The message holds ": " and "{}" on purpose: the first ": " of the line must end the category,
// and the braces must come out untouched instead of being taken for a format.
TEST(Logger, LineShowsLocalTimeLevelLetterThreadCategoryAndMessage) {
    ConsoleFile console;
    Logger logger(console.file());
    logger.min_level = 0;
    const LogLevel levels[] = {LogLevel::trace, LogLevel::debug, LogLevel::info, LogLevel::warning,
                               LogLevel::error};
    for (LogLevel level : levels)
        logger.log(level, "job", "a: message with {} braces");
    logger.flush();

    const auto lines = console.lines();
    ASSERT_EQ(lines.size(), 5u);
    // Pairs with levels by index, so the check also relies on the lines being written in the order
    // they were logged.
    const char* letters[] = {"T", "D", "I", "W", "E"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = parse_line(lines[i]);
        EXPECT_EQ(parsed.level, letters[i]);
        // The lines were logged on this thread, so its own tag is the expected number.
        EXPECT_EQ(parsed.thread, thread_tag());
        EXPECT_EQ(parsed.category, "job");
        EXPECT_EQ(parsed.message, "a: message with {} braces");
    }
    // A value that has no letter of its own must give "?".
    EXPECT_STREQ(level_letter(static_cast<LogLevel>(9)), "?");
}

TEST(Logger, KeepsOnlyLevelsAtOrAboveTheMinimumAndNeverOff) {
    const struct {
        int min_level;
        std::vector<std::string> letters;
    } cases[] = {
        {0, {"T", "D", "I", "W", "E"}},
        {2, {"I", "W", "E"}},
        {4, {"E"}},
        {5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.min_level);
        ConsoleFile console;
        Logger logger(console.file());
        SinkRecords sink;
        logger.set_sink(sink.sink());
        logger.min_level = c.min_level;
        // Level 5 is sent in every case and its line must never appear. The case with min_level 5
        // shows that a plain comparison with the minimum is not enough, since 5 >= 5 would let it
        // through.
        for (int level = 0; level <= 5; ++level)
            logger.log(static_cast<LogLevel>(level), "test", "line");
        // The queue must be drained before the console file and the sink's records are compared.
        logger.shutdown();

        std::vector<std::string> letters;
        for (const std::string& line : console.lines())
            letters.push_back(parse_line(line).level);
        EXPECT_EQ(letters, c.letters);
        // The minimum applies to the sink as well: with min_level 2 it gets three records, just as
        // the console gets three lines.
        EXPECT_EQ(sink.records().size(), c.letters.size());
    }
}

TEST(Logger, SinkGetsTheBareMessageOnTheWriterThread) {
    ConsoleFile console;
    Logger logger(console.file());
    std::promise<std::thread::id> sink_thread;
    SinkRecords sink;
    auto collect = sink.sink();
    // Set before the sink is installed and then used on the writer thread alone, so it needs no
    // lock.
    bool first = true;
    logger.set_sink([&](LogLevel level, std::string_view category, std::string_view message) {
        // A promise can be fulfilled once; a second set_value would throw on the writer thread.
        if (std::exchange(first, false))
            sink_thread.set_value(std::this_thread::get_id());
        collect(level, category, message);
    });
    logger.log(LogLevel::warning, "gui", "disk almost full");
    logger.flush();
    EXPECT_NE(sink_thread.get_future().get(), std::this_thread::get_id());

    // An empty sink ends the deliveries but not the console copy, so the next line brings the
    // console to two lines while the records stay at one. It also replaces the lambda, which
    // refers to locals that are destroyed before the logger.
    logger.set_sink({});
    logger.log(LogLevel::info, "gui", "after removal");
    logger.flush();
    const auto records = sink.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::warning);
    EXPECT_EQ(records[0].category, "gui");
    EXPECT_EQ(records[0].message, "disk almost full");
    EXPECT_EQ(console.lines().size(), 2u);
}

// Holds the writer inside the sink of its first line until release() is called.
class StalledWriter {
public:
    // Returns once the writer is inside the sink with "first". That line has then left the queue,
    // so a test can count on room for exactly Logger::max_queued more.
    explicit StalledWriter(Logger& logger) {
        // Taken before the sink is installed, so the constructor holds its end of the handshake
        // before the writer can signal.
        std::future<void> entered = state_->entered.get_future();
        logger.set_sink([state = state_](LogLevel, std::string_view, std::string_view) {
            ++state->calls;
            // Blocks on the first call alone. Later calls are just counted, and a second set_value
            // on the promise would throw.
            if (!std::exchange(state->entered_once, true)) {
                state->entered.set_value();
                state->release_future.wait();
            }
        });
        logger.log(LogLevel::info, "test", "first");
        entered.wait();
    }
    // Covers a test that leaves early through an ASSERT. The helper is declared after the logger
    // and destroyed before it, so the writer is let go before the logger is torn down.
    ~StalledWriter() { release(); }
    StalledWriter(const StalledWriter&) = delete;
    StalledWriter& operator=(const StalledWriter&) = delete;

    void release() {
        // A test may call release() and the destructor calls it again; the flag makes sure the
        // promise is fulfilled once.
        if (!std::exchange(released_, true))
            state_->release.set_value();
    }
    int calls() const { return state_->calls.load(); }

private:
    struct State {
        std::promise<void> entered;
        std::promise<void> release;
        // Must stay below release, because members are initialised in the order of their
        // declaration.
        std::shared_future<void> release_future = release.get_future().share();
        bool entered_once = false; // writer thread only
        // Atomic because the test thread reads the count that the writer raises.
        std::atomic<int> calls{0};
    };
    // Shared with the installed sink, which the logger still holds after this helper has been
    // destroyed.
    std::shared_ptr<State> state_ = std::make_shared<State>();
    bool released_ = false;
};

TEST(Logger, CountsLinesDroppedWhileTheQueueIsFullAndReportsThemOnTheConsoleOnly) {
    ConsoleFile console;
    const fs::path log_file = testing::scratch_folder("logger") / "file.log";
    Logger logger(console.file());
    ASSERT_TRUE(logger.open_file(log_file.string()));
    StalledWriter stalled(logger);

    // Fills the queue to its exact limit, so no drop may be counted yet; the one line after it
    // must be the first to be refused.
    for (std::size_t i = 0; i < Logger::max_queued; ++i)
        logger.log(LogLevel::info, "test", fmt::format("queued {}", i));
    EXPECT_EQ(logger.dropped(), 0u);
    logger.log(LogLevel::info, "test", "one too many");
    EXPECT_EQ(logger.dropped(), 1u);

    stalled.release();
    logger.shutdown();

    const auto lines = console.lines();
    // The two extra lines are "first", which the writer had already taken, and the closing report;
    // the refused line is missing.
    ASSERT_EQ(lines.size(), Logger::max_queued + 2);
    EXPECT_EQ(parse_line(lines.front()).message, "first");
    EXPECT_EQ(parse_line(lines[lines.size() - 2]).message,
              fmt::format("queued {}", Logger::max_queued - 1));
    // Compared as a whole, since the report has neither a time nor a thread number and parse_line
    // would reject it.
    EXPECT_EQ(lines.back(), "[W] logger: 1 message(s) dropped (queue full)");

    const auto file_lines = split_lines(read_text(log_file));
    // The file gets "first" and the queued lines but not the report, hence one line fewer than the
    // console.
    EXPECT_EQ(file_lines.size(), Logger::max_queued + 1);
    EXPECT_EQ(parse_line(file_lines.back()).message,
              fmt::format("queued {}", Logger::max_queued - 1));
    // The sink is not called for the refused line or for the report.
    EXPECT_EQ(stalled.calls(), static_cast<int>(Logger::max_queued + 1));
}

TEST(Logger, FlushWaitsForTheBatchBeingWritten) {
    ConsoleFile console;
    Logger logger(console.file());
    logger.set_sink(
        [](LogLevel, std::string_view, std::string_view) { std::this_thread::sleep_for(300ms); });
    const auto start = std::chrono::steady_clock::now();
    logger.log(LogLevel::info, "test", "slow sink");
    logger.flush();
    // The line has probably left the queue while the sink still sleeps, so the elapsed time shows
    // that flush() waits for the sink call too. The bound stays 50 ms below the sleep.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
    EXPECT_EQ(console.lines().size(), 1u);

    logger.set_sink({});
    for (int i = 0; i < 1000; ++i)
        logger.log(LogLevel::info, "test", fmt::format("line {}", i));
    logger.flush();
    // 1000 new lines and the one from the slow sink.
    EXPECT_EQ(console.lines().size(), 1001u);
}

TEST(Logger, FlushGivesUpAfterTwoSecondsWhileLinesKeepArriving) {
    ConsoleFile console;
    Logger logger(console.file());
    // With the writer held in the sink, flush() cannot finish by success and has to run into its
    // time limit.
    StalledWriter stalled(logger);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        while (!stop) {
            logger.log(LogLevel::info, "test", "more");
            std::this_thread::sleep_for(1ms);
        }
    });

    const auto start = std::chrono::steady_clock::now();
    logger.flush();
    const auto waited = std::chrono::steady_clock::now() - start;
    // The producer is stopped and joined before the writer is released, so no new lines arrive
    // while the backlog is written. Destroying a thread that is still joinable would end the
    // program.
    stop = true;
    producer.join();
    stalled.release();

    EXPECT_GE(waited, 1900ms);
    // It gives up rather than waiting as long as lines arrive; the room is for a busy machine.
    EXPECT_LT(waited, 20s);
}

TEST(Logger, OpenFileTruncatesAndReplacesTheLogFile) {
    const fs::path folder = testing::scratch_folder("logger");
    const fs::path first = folder / "first.log";
    const fs::path second = folder / "second.log";
    // The old content tells truncating from appending: an appended log would show two lines
    // instead of one.
    write_text(first, "old first content\n");
    write_text(second, "old second content\n");
    ConsoleFile console;
    Logger logger(console.file());

    ASSERT_TRUE(logger.open_file(first.string()));
    logger.log(LogLevel::info, "gui", "into first");
    // The first line has to be written before the file is switched, or it could end up in the
    // second one.
    logger.flush();
    ASSERT_TRUE(logger.open_file(second.string()));
    logger.log(LogLevel::info, "gui", "into second");
    logger.flush();

    const auto first_lines = split_lines(read_text(first));
    ASSERT_EQ(first_lines.size(), 1u);
    EXPECT_EQ(parse_line(first_lines[0]).message, "into first");
    const auto second_lines = split_lines(read_text(second));
    ASSERT_EQ(second_lines.size(), 1u);
    EXPECT_EQ(parse_line(second_lines[0]).message, "into second");
    // Switching files leaves the console copy alone, which has both lines.
    EXPECT_EQ(console.lines().size(), 2u);

    // Reopening a file starts it afresh.
    ASSERT_TRUE(logger.open_file(first.string()));
    logger.log(LogLevel::info, "gui", "first again");
    logger.shutdown();
    const auto reopened = split_lines(read_text(first));
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(parse_line(reopened[0]).message, "first again");
}

TEST(Logger, LinesStillReachTheConsoleWhenTheFileCannotBeOpened) {
    const fs::path folder = testing::scratch_folder("logger");
    const fs::path kept = folder / "kept.log";
    ConsoleFile console;
    Logger logger(console.file());
    ASSERT_TRUE(logger.open_file(kept.string()));
    // Nothing creates the folder "missing", so the open fails while kept.log is still the current
    // file.
    EXPECT_FALSE(logger.open_file((folder / "missing" / "gui.log").string()));
    logger.log(LogLevel::error, "gui", "still logged");
    logger.shutdown();

    const auto lines = console.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(parse_line(lines[0]).message, "still logged");
    EXPECT_EQ(read_text(kept), ""); // the failed call closed it
}

TEST(Logger, ThreadNumbersFollowTheOrderInWhichThreadsFirstLog) {
    ConsoleFile console;
    Logger logger(console.file());
    // Each thread logs when the previous one has; the first logs once more at the end.
    std::promise<void> second_go, third_go, first_again;
    std::thread first([&] {
        logger.log(LogLevel::info, "test", "first");
        // Signals after the call to log, so the lines enter the queue in a fixed order: first,
        // second, third, first again.
        second_go.set_value();
        first_again.get_future().wait();
        logger.log(LogLevel::info, "test", "first again");
    });
    std::thread second([&] {
        second_go.get_future().wait();
        logger.log(LogLevel::info, "test", "second");
        third_go.set_value();
    });
    std::thread third([&] {
        third_go.get_future().wait();
        logger.log(LogLevel::info, "test", "third");
        first_again.set_value();
    });
    first.join();
    second.join();
    third.join();
    logger.shutdown();

    const auto lines = console.lines();
    ASSERT_EQ(lines.size(), 4u);
    std::vector<int> numbers;
    for (const std::string& line : lines)
        numbers.push_back(parse_line(line).thread);
    // The starting number is left open, since threads of earlier tests in this process may have
    // taken numbers already. Just the distances from the first one are fixed.
    EXPECT_GT(numbers[0], 0);
    EXPECT_EQ(numbers[1], numbers[0] + 1);
    EXPECT_EQ(numbers[2], numbers[0] + 2);
    EXPECT_EQ(numbers[3], numbers[0]);
}

// Standard error of a helper program that uses the process-wide logger and then exits.
std::vector<std::string> helper_stderr(const std::string& mode) {
    std::string err;
    const int status = testing::run_program({VEMO_LOGGER_EXIT_HELPER, mode}, nullptr, &err);
    EXPECT_EQ(status, 0) << err;
    return split_lines(err);
}

TEST(LoggerAtExit, EveryLineQueuedBeforeExitIsWritten) {
    const auto lines = helper_stderr("lines");
    std::vector<std::string> messages;
    for (const std::string& line : lines)
        messages.push_back(parse_line(line).message);

    std::vector<std::string> expected;
    // Three threads with 500 lines each, plus the two closing messages, make 1502 lines.
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 500; ++i)
            expected.push_back(fmt::format("thread {} line {}", t, i));
    expected.push_back("main done");
    expected.push_back("logged by a static destroyed after the logger stopped");
    // The threads interleave freely, so the full set is compared sorted. The copy keeps messages
    // in arrival order for the check of the last two.
    std::vector<std::string> sorted_messages = messages;
    std::sort(sorted_messages.begin(), sorted_messages.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted_messages, expected);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "main done");
    EXPECT_EQ(messages.back(), "logged by a static destroyed after the logger stopped");
}

TEST(LoggerAtExit, ReportsTheDroppedCountAfterTheLastLine) {
    const auto lines = helper_stderr("overfill");
    ASSERT_EQ(lines.size(), Logger::max_queued + 2);
    EXPECT_EQ(parse_line(lines.front()).message, "first");
    for (std::size_t i = 0; i < Logger::max_queued; ++i)
        ASSERT_EQ(parse_line(lines[i + 1]).message, fmt::format("queued {}", i));
    EXPECT_EQ(lines.back(), "[W] logger: 1 message(s) dropped (queue full)");
}

// FFmpeg messages sent straight to the callback land in the process-wide logger's sink.
class FfmpegLogBridge : public ::testing::Test {
protected:
    // Saves both levels before it opens them fully, so messages are filtered out just where a test
    // narrows a level itself.
    void SetUp() override {
        Logger& logger = Logger::instance();
        saved_min_level_ = logger.min_level;
        saved_ffmpeg_level_ = av_log_get_level();
        logger.min_level = 0;
        av_log_set_level(AV_LOG_TRACE);
        logger.set_sink(sink_.sink());
    }
    void TearDown() override {
        Logger& logger = Logger::instance();
        // Flushing first delivers the waiting lines to this test's sink before it is removed, and
        // before the saved levels return.
        logger.flush();
        logger.set_sink({});
        logger.min_level = saved_min_level_;
        av_log_set_level(saved_ffmpeg_level_);
    }

    // Calls the callback directly instead of through av_log, so these tests do not depend on it
    // being installed. The attribute lets the compiler check the arguments; format is parameter 2
    // because a static method has no hidden this.
    __attribute__((format(printf, 2, 3))) static void send(int level, const char* format, ...) {
        va_list args;
        va_start(args, format);
        ff::ffmpeg_log_callback(nullptr, level, format, args);
        va_end(args);
    }

    std::vector<SinkRecords::Record> ffmpeg_records() {
        Logger::instance().flush();
        std::vector<SinkRecords::Record> out;
        // Keeps one category, so lines that other code sends to the process-wide logger do not
        // disturb the counts.
        for (const auto& r : sink_.records())
            if (r.category == "ffmpeg")
                out.push_back(r);
        return out;
    }

    SinkRecords sink_;
    int saved_min_level_ = 0;
    int saved_ffmpeg_level_ = 0;
};

TEST_F(FfmpegLogBridge, StripsTrailingLineEndsAndSkipsEmptyMessages) {
    send(AV_LOG_INFO, "frame %d decoded\r\n", 7);
    // Stripping leaves nothing here, and the next message is empty from the start, so four calls
    // give two records. In the last message the inner line break stays.
    send(AV_LOG_INFO, "\r\n\n");
    send(AV_LOG_INFO, "%s", "");
    send(AV_LOG_INFO, "two\nlines\n\r");
    const auto records = ffmpeg_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "frame 7 decoded");
    EXPECT_EQ(records[1].message, "two\nlines");
}

TEST_F(FfmpegLogBridge, CutsLongMessagesAt1023Bytes) {
    const std::string long_text(3000, 'x');
    send(AV_LOG_WARNING, "%s\n", long_text.c_str());
    const auto records = ffmpeg_records();
    ASSERT_EQ(records.size(), 1u);
    // The line end lies behind the 3000 letters and falls away with the cut, so the record is
    // letters to its last byte.
    EXPECT_EQ(records[0].message, std::string(1023, 'x'));
}

// Several FFmpeg levels share one logger level: the three most severe become error and the three
// most verbose become debug. None of them gives LogLevel::trace.
TEST_F(FfmpegLogBridge, MapsFfmpegLevelsToLoggerLevels) {
    const struct {
        int ffmpeg;
        LogLevel expected;
    } cases[] = {
        {AV_LOG_PANIC, LogLevel::error}, {AV_LOG_FATAL, LogLevel::error},
        {AV_LOG_ERROR, LogLevel::error}, {AV_LOG_WARNING, LogLevel::warning},
        {AV_LOG_INFO, LogLevel::info},   {AV_LOG_VERBOSE, LogLevel::debug},
        {AV_LOG_DEBUG, LogLevel::debug}, {AV_LOG_TRACE, LogLevel::debug},
    };
    for (const auto& c : cases)
        send(c.ffmpeg, "level %d", c.ffmpeg);
    const auto records = ffmpeg_records();
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].level, cases[i].expected) << "FFmpeg level " << cases[i].ffmpeg;
        EXPECT_EQ(records[i].message, fmt::format("level {}", cases[i].ffmpeg));
    }
}

TEST_F(FfmpegLogBridge, DropsMessagesMoreVerboseThanFfmpegsLevelOrBelowTheLoggers) {
    av_log_set_level(AV_LOG_INFO);
    send(AV_LOG_DEBUG, "debug detail");
    // The two scales run in opposite directions: a larger FFmpeg number is more verbose, a larger
    // logger number more severe. The debug message fails FFmpeg's level, the warning passes that
    // one but fails this minimum, and the error passes both.
    Logger::instance().min_level = static_cast<int>(LogLevel::error);
    send(AV_LOG_WARNING, "a warning");
    send(AV_LOG_ERROR, "an error");
    const auto records = ffmpeg_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "an error");
}

TEST_F(FfmpegLogBridge, InitInstallsTheCallbackAndSetsFfmpegsLevel) {
    // Trace and debug share AV_LOG_VERBOSE, and off still leaves FFmpeg at AV_LOG_ERROR.
    const struct {
        LogLevel level;
        int ffmpeg;
    } cases[] = {
        {LogLevel::trace, AV_LOG_VERBOSE}, {LogLevel::debug, AV_LOG_VERBOSE},
        {LogLevel::info, AV_LOG_INFO},     {LogLevel::warning, AV_LOG_WARNING},
        {LogLevel::error, AV_LOG_ERROR},   {LogLevel::off, AV_LOG_ERROR},
    };
    for (const auto& c : cases) {
        ff::init_ffmpeg_logging(c.level);
        EXPECT_EQ(av_log_get_level(), c.ffmpeg) << static_cast<int>(c.level);
    }

    // The loop ended at AV_LOG_ERROR, which would hold back the info message below. Going through
    // av_log shows that the callback really is installed.
    ff::init_ffmpeg_logging(LogLevel::info);
    av_log(nullptr, AV_LOG_INFO, "through av_log %d\n", 42);
    av_log(nullptr, AV_LOG_VERBOSE, "too verbose\n");
    const auto records = ffmpeg_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::info);
    EXPECT_EQ(records[0].message, "through av_log 42");
}

} // namespace
} // namespace vemo
