#include "platform/TRVTaskExecutor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Log.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

const fs::path kShell = "/bin/sh";

std::vector<std::string> script(const std::string& text) {
    return {"-c", text};
}

struct Recorder : TRVTaskExecutorDelegate {
    struct Block {
        std::string data;
        bool isError;
        bool whileRunning;
    };
    explicit Recorder(TRVTaskExecutor& e) : executor(e) { executor.setDelegate(this); }

    void receiveTaskOutput(std::string_view data, bool isError) override {
        blocks.push_back({std::string(data), isError, executor.isRunning()});
    }
    void taskWillExecute(TRVTaskExecutor& e) override {
        ++willExecute;
        EXPECT_FALSE(e.isRunning());
    }
    void taskDidLaunch(TRVTaskExecutor& e) override {
        ++didLaunch;
        EXPECT_TRUE(e.isRunning());
        if (onLaunch) {
            onLaunch(e);
        }
    }
    std::string text(bool isError) const {
        std::string all;
        for (const Block& b : blocks) {
            if (b.isError == isError) {
                all += b.data;
            }
        }
        return all;
    }

    TRVTaskExecutor& executor;
    std::vector<Block> blocks;
    int willExecute = 0;
    int didLaunch = 0;
    std::function<void(TRVTaskExecutor&)> onLaunch;
};

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/orv-exec-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

TEST(TRVTaskExecutor, ReturnsTheExitStatusOrMinus998ForAnyOtherEnd) {
    struct Case {
        const char* script;
        int expected;
    };
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 7", 7},
        {"exit 255", 255},
        {"kill -KILL $$", TRVTaskExecutor::kEndedAbnormally},
        {"kill -TERM $$", TRVTaskExecutor::kEndedAbnormally},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TRVTaskExecutor executor;
        Recorder recorder(executor);
        EXPECT_EQ(executor.executeProgramAtPath(kShell, script(c.script)), c.expected);
        EXPECT_EQ(recorder.willExecute, 1);
        EXPECT_EQ(recorder.didLaunch, 1);
        EXPECT_TRUE(executor.hasCleanedUp());
        EXPECT_FALSE(executor.isRunning());
    }
}

TEST(TRVTaskExecutor, OutputArrivesInBlocksWhileTheProgramRuns) {
    TRVTaskExecutor executor;
    Recorder recorder(executor);
    ASSERT_EQ(executor.executeProgramAtPath(
                  kShell, script("printf one; sleep 0.2; printf two >&2; sleep 0.2; printf three; exit 4")),
              4);
    EXPECT_EQ(recorder.text(false), "onethree");
    EXPECT_EQ(recorder.text(true), "two");
    ASSERT_FALSE(recorder.blocks.empty());
    EXPECT_EQ(recorder.blocks.front().data, "one");
    EXPECT_TRUE(recorder.blocks.front().whileRunning);
    int outputBlocksWhileRunning = 0;
    for (const auto& block : recorder.blocks) {
        outputBlocksWhileRunning += !block.isError && !block.data.empty() && block.whileRunning;
    }
    EXPECT_EQ(outputBlocksWhileRunning, 2);
    // Each channel's end is delivered too, as empty blocks.
    EXPECT_TRUE(recorder.blocks.back().data.empty());
}

TEST(TRVTaskExecutor, OutputWrittenAfterTheProgramEndedIsDeliveredAtCleanUp) {
    TRVTaskExecutor executor;
    Recorder recorder(executor);
    // What the program leaves behind writes once the program itself has ended.
    ASSERT_EQ(executor.executeProgramAtPath(kShell, script("(sleep 0.3; printf late; printf later >&2) & exit 0")), 0);
    EXPECT_EQ(recorder.text(false), "late");
    EXPECT_EQ(recorder.text(true), "later");
    for (const auto& block : recorder.blocks) {
        if (!block.data.empty()) {
            EXPECT_FALSE(block.whileRunning) << block.data;
        }
    }
}

TEST(TRVTaskExecutor, ArgumentsReachTheProgramAsTheyAre) {
    TRVTaskExecutor executor;
    Recorder recorder(executor);
    ASSERT_EQ(executor.executeProgramAtPath(
                  "/usr/bin/printf", std::vector<std::string>{"%s|", "a b", "$HOME", "*", "", "'\"", "; exit 3"}),
              0);
    EXPECT_EQ(recorder.text(false), "a b|$HOME|*||'\"|; exit 3|");

    TRVTaskExecutor noArguments;
    Recorder second(noArguments);
    ASSERT_EQ(noArguments.executeProgramAtPath("/bin/echo", std::vector<std::string>{}), 0);
    EXPECT_EQ(second.text(false), "\n");
}

TEST(TRVTaskExecutor, RefusesBadArgumentsABusyExecutorAndASecondRun) {
    TempFolder temp;
    const fs::path marker = temp.path() / "marker";
    const auto touchMarker = script("touch '" + marker.string() + "'");
    const std::string refusal = "Invalid arguments or status for task executor.";
    LogCapture log;
    {
        TRVTaskExecutor executor;
        EXPECT_EQ(executor.executeProgramAtPath("", touchMarker), TRVTaskExecutor::kRefused);
        EXPECT_EQ(executor.executeProgramAtPath(kShell, std::nullopt), TRVTaskExecutor::kRefused);
        EXPECT_FALSE(fs::exists(marker));
    }
    {
        // One run per executor.
        TRVTaskExecutor executor;
        executor.setShouldSuppressLogging(true);
        ASSERT_EQ(executor.executeProgramAtPath(kShell, script("exit 0")), 0);
        EXPECT_EQ(executor.executeProgramAtPath(kShell, touchMarker), TRVTaskExecutor::kRefused);
        EXPECT_FALSE(fs::exists(marker));
    }
    {
        // A run started while one is going on.
        TRVTaskExecutor executor;
        executor.setShouldSuppressLogging(true);
        Recorder recorder(executor);
        int nested = 0;
        recorder.onLaunch = [&](TRVTaskExecutor& e) { nested = e.executeProgramAtPath(kShell, touchMarker); };
        EXPECT_EQ(executor.executeProgramAtPath(kShell, script("exit 0")), 0);
        EXPECT_EQ(nested, TRVTaskExecutor::kRefused);
        EXPECT_FALSE(fs::exists(marker));
    }
    EXPECT_EQ(log.texts(), std::vector<std::string>(4, refusal));
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.level, LogLevel::Error);
    }
}

TEST(TRVTaskExecutor, ProgramThatCannotBeStartedGivesMinus999) {
    TempFolder temp;
    const fs::path notExecutable = temp.path() / "plain";
    std::ofstream(notExecutable) << "#!/bin/sh\nexit 0\n";  // no x bit: not even root may run it
    struct Case {
        fs::path program;
        std::string message;
    };
    const Case cases[] = {
        {temp.path() / "missing", "macOS refused to launch an external program: 'ENOENT' - " +
                                      (temp.path() / "missing").string() + ": No such file or directory"},
        {notExecutable,
         "macOS refused to launch an external program: 'EACCES' - " + notExecutable.string() + ": Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        LogCapture log;
        TRVTaskExecutor executor;
        executor.setShouldSuppressLogging(true);
        Recorder recorder(executor);
        EXPECT_EQ(executor.executeProgramAtPath(c.program, std::vector<std::string>{"x"}),
                  TRVTaskExecutor::kLaunchFailed);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, LogLevel::Fault);
        EXPECT_EQ(log.lines()[0].text, c.message);
        EXPECT_EQ(recorder.willExecute, 1);
        EXPECT_EQ(recorder.didLaunch, 0);
        EXPECT_TRUE(executor.hasCleanedUp());
        EXPECT_EQ(recorder.text(false) + recorder.text(true), "");
    }
}

TEST(TRVTaskExecutor, RunningOutOfFileHandlesIsRefused) {
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    LogCapture log;
    int result = 0;
    {
        TRVTaskExecutor executor;
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(lowestFree);  // no descriptor can be made
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        result = executor.executeProgramAtPath("/bin/true", std::vector<std::string>{});
        ::setrlimit(RLIMIT_NOFILE, &saved);
    }
    EXPECT_EQ(result, TRVTaskExecutor::kRefused);
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "The operation 'true' cannot be executed because the system is running out of file "
                               "handles."});
    // Nothing was left open.
    const int after = ::dup(0);
    EXPECT_EQ(after, lowestFree);
    ::close(after);
}

TEST(TRVTaskExecutor, CleanUpIsRefusedWhileRunningAndAfterCleanUp) {
    LogCapture log;
    TRVTaskExecutor executor;
    executor.setShouldSuppressLogging(true);
    Recorder recorder(executor);
    recorder.onLaunch = [](TRVTaskExecutor& e) { e.cleanUpAfterTaskHasEnded(); };
    ASSERT_EQ(executor.executeProgramAtPath(kShell, script("printf out; exit 0")), 0);
    EXPECT_EQ(recorder.text(false), "out");  // the refused clean-up took nothing away
    executor.cleanUpAfterTaskHasEnded();
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "TRVTaskExecutor: Ignoring request to clean up. (Task running: 1, cleaned up: 0)",
                               "TRVTaskExecutor: Ignoring request to clean up. (Task running: 0, cleaned up: 1)"}));
}

TEST(TRVTaskExecutor, StandardInputIsFedWhileOutputKeepsFlowing) {
    // Far more than a pipe holds, echoed back: the program blocks on its output unless that is
    // read while the input is still being written.
    std::string input;
    for (int i = 0; input.size() < 3 * 1024 * 1024; ++i) {
        input += "line " + std::to_string(i) + "\n";
    }
    TRVTaskExecutor executor;
    Recorder recorder(executor);
    bool written = false;
    recorder.onLaunch = [&](TRVTaskExecutor& e) {
        written = e.writeToStandardInput(input);
        e.closeStandardInput();
    };
    ASSERT_EQ(executor.executeProgramAtPath("/bin/cat", std::vector<std::string>{}), 0);
    EXPECT_TRUE(written);
    EXPECT_TRUE(recorder.text(false) == input);

    // A program that reads nothing: the write fails, and this process lives on.
    TRVTaskExecutor second;
    Recorder secondRecorder(second);
    secondRecorder.onLaunch = [&](TRVTaskExecutor& e) {
        written = e.writeToStandardInput(input);
        e.closeStandardInput();
    };
    EXPECT_EQ(second.executeProgramAtPath(kShell, script("exec 0<&-; exit 3")), 3);
    EXPECT_FALSE(written);
}

TEST(TRVTaskExecutor, WithoutADelegateOutputGoesToOurOwnChannels) {
    TempFolder temp;
    const fs::path out = temp.path() / "out", err = temp.path() / "err";
    const int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
    const int outFile = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(outFile, STDOUT_FILENO);
    ::dup2(errFile, STDERR_FILENO);
    int result;
    {
        TRVTaskExecutor executor;
        executor.setShouldSuppressLogging(true);
        result = executor.executeProgramAtPath(kShell, script("printf to-out; printf to-err >&2; exit 2"));
    }
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    for (int fd : {savedOut, savedErr, outFile, errFile}) {
        ::close(fd);
    }
    EXPECT_EQ(result, 2);
    std::string outText, errText;
    std::getline(std::ifstream(out), outText);
    std::getline(std::ifstream(err), errText);
    EXPECT_EQ(outText, "to-out");
    EXPECT_EQ(errText, "to-err");
}

TEST(TRVTaskExecutor, DelegateFailuresAreLoggedAndTheRunGoesOn) {
    struct Throwing : TRVTaskExecutorDelegate {
        void receiveTaskOutput(std::string_view, bool) override { throw std::runtime_error("boom"); }
    } delegate;
    LogCapture log;
    TRVTaskExecutor executor;
    executor.setShouldSuppressLogging(true);
    executor.setDelegate(&delegate);
    EXPECT_EQ(executor.executeProgramAtPath(kShell, script("printf x; sleep 0.2; exit 5")), 5);
    const auto texts = log.texts();
    const std::string running =
        "Handled unexpected exception 'std::runtime_error' (boom) while receiving output channel data from subtask!";
    const std::string last =
        "Handled unexpected exception 'std::runtime_error' (boom) while receiving last output channel data from "
        "subtask!";
    EXPECT_GE(std::count(texts.begin(), texts.end(), running), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), last), 2);  // output and error channel
}

TEST(TRVTaskExecutor, SuppressedLoggingWritesNoProgressLine) {
    for (bool suppress : {false, true}) {
        LogCapture log;
        TRVTaskExecutor executor;
        executor.setShouldSuppressLogging(suppress);
        Recorder recorder(executor);
        ASSERT_EQ(executor.executeProgramAtPath(kShell, script("exit 0")), 0);
        EXPECT_EQ(log.texts(), suppress ? std::vector<std::string>{}
                                        : std::vector<std::string>{"TRVTaskExecutor: Running external program."});
    }
}
