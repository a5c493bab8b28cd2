#include "platform/TRVPrivilegedFileWriter.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/TRVTaskExecutor.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

const fs::path kHelper = ORVENDAL_AUTHOPEN_PATH;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644)) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(path, perms);
}

unsigned modeOf(const fs::path& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/orv-authopen-XXXXXX";
        path_ = ::mkdtemp(pattern);
        fs::permissions(path_, fs::perms(0755));  // reachable by the unprivileged user of some tests
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Runs a program with the given standard input and collects what it says.
struct ProgramRun : TRVTaskExecutorDelegate {
    ProgramRun(const fs::path& program, const std::vector<std::string>& arguments, std::string input)
        : input_(std::move(input)) {
        TRVTaskExecutor executor;
        executor.setShouldSuppressLogging(true);
        executor.setDelegate(this);
        status = executor.executeProgramAtPath(program, arguments);
    }
    void receiveTaskOutput(std::string_view data, bool isError) override { (isError ? error : output) += data; }
    void taskDidLaunch(TRVTaskExecutor& e) override {
        e.writeToStandardInput(input_);
        e.closeStandardInput();
    }
    int status = 0;
    std::string output, error;

private:
    std::string input_;
};

bool canDropPrivileges() {
    return ::geteuid() == 0 && fs::exists("/usr/bin/setpriv");
}

std::vector<std::string> asNobody(const fs::path& program, std::vector<std::string> arguments) {
    std::vector<std::string> all{"--reuid=65534", "--regid=65534", "--clear-groups", program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

}  // namespace

TEST(OrvendalAuthopen, WritesStandardInputIntoTheFile) {
    TempFolder temp;
    const fs::path& t = temp.path();
    writeFile(t / "existing", "old contents", fs::perms(0600));
    writeFile(t / "target", "old target");
    fs::create_symlink("target", t / "link");

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        fs::path written;
        unsigned mode;
    };
    const Case cases[] = {
        {"new file gets the mode", {"-c", "-m", "0644", "-w", (t / "new").string()}, "<plist/>", t / "new", 0644},
        {"other mode", {"-c", "-m", "0600", "-w", (t / "private").string()}, "p", t / "private", 0600},
        {"existing file keeps its mode",
         {"-c", "-m", "0644", "-w", (t / "existing").string()},
         "new",
         t / "existing",
         0600},
        {"empty input empties the file", {"-c", "-m", "0644", "-w", (t / "emptied").string()}, "", t / "emptied", 0644},
        {"a link is written at its target",
         {"-c", "-m", "0644", "-w", (t / "link").string()},
         "via link",
         t / "target",
         0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run(kHelper, c.arguments, c.input);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(readFile(c.written), c.input);
        EXPECT_EQ(modeOf(c.written), c.mode);
    }
    EXPECT_TRUE(fs::is_symlink(t / "link"));
    // Nothing but the files themselves: no temporary file is left behind.
    EXPECT_EQ(listing(t), (std::vector<std::string>{"emptied", "existing", "link", "new", "private", "target"}));
}

TEST(OrvendalAuthopen, RefusesAndLeavesTheOldFile) {
    TempFolder temp;
    const fs::path& t = temp.path();
    writeFile(t / "old", "old contents");
    fs::create_directory(t / "folder");
    const std::string name = "orvendal-authopen: ";

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {"relative path", {"-c", "-m", "0644", "-w", "old"}, 1, name + "old: the path must be absolute\n"},
        {"folder",
         {"-c", "-m", "0644", "-w", (t / "folder").string()},
         1,
         name + (t / "folder").string() + ": is a folder\n"},
        {"missing folder",
         {"-c", "-m", "0644", "-w", (t / "nowhere" / "x").string()},
         1,
         name + (t / "nowhere" / "x").string() + ": No such file or directory\n"},
        {"missing file without -c",
         {"-w", (t / "absent").string()},
         1,
         name + (t / "absent").string() + ": No such file or directory\n"},
        {"not writing",
         {"-c", (t / "old").string()},
         2,
         name + "only writing (-w) is supported\nusage: orvendal-authopen -c -m MODE -w PATH\n"},
        {"bad mode",
         {"-c", "-m", "0999", "-w", (t / "old").string()},
         2,
         name + "-m needs an octal mode such as 0644\nusage: orvendal-authopen -c -m MODE -w PATH\n"},
        {"no file", {"-c", "-w"}, 2, name + "no file given\nusage: orvendal-authopen -c -m MODE -w PATH\n"},
        {"two files",
         {"-w", (t / "old").string(), (t / "new").string()},
         2,
         name + "only one file can be written\nusage: orvendal-authopen -c -m MODE -w PATH\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run(kHelper, c.arguments, "new contents");
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.error, c.error);
        EXPECT_EQ(readFile(t / "old"), "old contents");
    }
    EXPECT_EQ(listing(t), (std::vector<std::string>{"folder", "old"}));
}

// The new contents cannot all be written (a file size limit): the old file stays, and so does
// nothing else.
TEST(OrvendalAuthopen, FailureWhileWritingLeavesTheOldFile) {
    TempFolder temp;
    const fs::path target = temp.path() / "prefs.plist";
    writeFile(target, "old contents");
    const ProgramRun run("/bin/sh",
                         {"-c", "ulimit -f 1 && exec \"$0\" -c -m 0644 -w \"$1\"", kHelper.string(), target.string()},
                         std::string(256 * 1024, 'x'));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, "orvendal-authopen: " + target.string() + ": File too large\n");
    EXPECT_EQ(readFile(target), "old contents");
    EXPECT_EQ(listing(temp.path()), std::vector<std::string>{"prefs.plist"});
}

// Run as a user who may write the file but not its folder: the replacement cannot be made, and
// the file is left as it was (written in place it would have been changed).
TEST(OrvendalAuthopen, UnprivilegedUserCannotReplaceAFileInAFolderOfRoot) {
    if (!canDropPrivileges()) {
        GTEST_SKIP() << "needs root and setpriv";
    }
    TempFolder temp;
    const fs::path folder = temp.path() / "Library";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms(0755));
    const fs::path target = folder / "shared.plist";
    writeFile(target, "old contents", fs::perms(0666));
    const ProgramRun run("/usr/bin/setpriv", asNobody(kHelper, {"-c", "-m", "0644", "-w", target.string()}), "new");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, "orvendal-authopen: " + target.string() + ": Permission denied\n");
    EXPECT_EQ(readFile(target), "old contents");
    EXPECT_EQ(listing(folder), std::vector<std::string>{"shared.plist"});
}

TEST(OrvendalAuthopen, RootKeepsTheOwnerOfAFileItReplaces) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    TempFolder temp;
    const fs::path target = temp.path() / "owned.plist";
    writeFile(target, "old", fs::perms(0640));
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    const ProgramRun run(kHelper, {"-c", "-m", "0644", "-w", target.string()}, "new");
    EXPECT_EQ(run.status, 0);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(target), "new");
}

namespace {

// Stand-ins for the helper and for pkexec, written as small scripts.
class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path& t = temp_.path();
        goodTool_ = script("good-tool",
                           "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/tool-args\"\n"
                           "cat > \"$5\"\n"
                           "echo wrote >&2\n");
        refusingTool_ = script("refusing-tool", "echo 'not authorised' >&2\nexit 126\n");
        lazyTool_ = script("lazy-tool", "exit 0\n");
        fakePkexec_ = script("fake-pkexec", "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/pkexec-args\"\nexec \"$@\"\n");
        target_ = t / "prefs.plist";
        writeFile(target_, "old contents");
    }
    fs::path script(const std::string& name, const std::string& body) {
        const fs::path path = temp_.path() / name;
        writeFile(path, "#!/bin/sh\n" + body, fs::perms(0755));
        return path;
    }
    std::unique_ptr<TRVPrivilegedFileWriter> writer(const fs::path& tool, TRVPrivilegedFileWriter::Elevation elevation,
                                                    const fs::path& pkexec = "/nonexistent/pkexec") {
        TRVPrivilegedFileWriter::Configuration configuration;
        configuration.toolPath = tool;
        configuration.elevation = elevation;
        configuration.pkexecPath = pkexec;
        return TRVPrivilegedFileWriter::init(configuration);
    }

    TempFolder temp_;
    fs::path goodTool_, refusingTool_, lazyTool_, fakePkexec_, target_;
};

using Elevation = TRVPrivilegedFileWriter::Elevation;

}  // namespace

TEST_F(WriterTest, NoWriterWithoutTheTool) {
    const std::string message = "TRVPrivilegedFileWriter: operating system does not support authopen utility!";
    struct Case {
        const char* name;
        fs::path tool;
        Elevation elevation;
        fs::path pkexec;
    };
    const Case cases[] = {
        {"tool missing", temp_.path() / "missing-tool", Elevation::Direct, "/nonexistent/pkexec"},
        {"tool not executable", target_, Elevation::Direct, "/nonexistent/pkexec"},
        {"pkexec missing", goodTool_, Elevation::Pkexec, "/nonexistent/pkexec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(writer(c.tool, c.elevation, c.pkexec));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
        EXPECT_EQ(log.lines()[0].text, message);
    }
}

TEST_F(WriterTest, WritesThroughTheToolWithItsCommandLine) {
    auto w = writer(goodTool_, Elevation::Direct);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->usesPkexec());
    LogCapture log;
    w->setFileURL(target_);
    w->setFileContents("new contents");
    EXPECT_TRUE(w->updateFile());
    EXPECT_FALSE(w->fileContents());
    EXPECT_EQ(readFile(target_), "new contents");
    EXPECT_EQ(readFile(temp_.path() / "tool-args"), "-c\n-m\n0644\n-w\n" + target_.string() + "\n");
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"TRVTaskExecutor: Running external program.", "good-tool: 'wrote\n'"}));
}

TEST_F(WriterTest, RefusalOrAToolThatTookNotAllIsAFailure) {
    {
        auto w = writer(refusingTool_, Elevation::Direct);
        ASSERT_TRUE(w);
        LogCapture log;
        w->setFileURL(target_);
        w->setFileContents("new contents");
        EXPECT_FALSE(w->updateFile());
        EXPECT_FALSE(w->fileContents());
        EXPECT_EQ(log.texts(), (std::vector<std::string>{"TRVTaskExecutor: Running external program.",
                                                         "refusing-tool: 'not authorised\n'"}));
    }
    {
        // It ended well, but the new contents never reached it.
        auto w = writer(lazyTool_, Elevation::Direct);
        ASSERT_TRUE(w);
        w->setFileURL(target_);
        w->setFileContents(std::string(1 << 20, 'x'));
        EXPECT_FALSE(w->updateFile());
    }
    EXPECT_EQ(readFile(target_), "old contents");
}

TEST_F(WriterTest, RunsTheToolThroughPkexec) {
    auto w = writer(kHelper, Elevation::Pkexec, fakePkexec_);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->usesPkexec());
    w->setFileURL(target_);
    w->setFileContents("through pkexec");
    EXPECT_TRUE(w->updateFile());
    EXPECT_EQ(readFile(target_), "through pkexec");
    EXPECT_EQ(readFile(temp_.path() / "pkexec-args"),
              kHelper.string() + "\n-c\n-m\n0644\n-w\n" + target_.string() + "\n");
}

TEST_F(WriterTest, AutomaticElevationUsesPkexecOnlyWhenNotRoot) {
    auto direct = writer(kHelper, Elevation::Automatic, "/nonexistent/pkexec");
    auto elevated = writer(kHelper, Elevation::Automatic, fakePkexec_);
    if (::geteuid() == 0) {
        ASSERT_TRUE(direct);
        EXPECT_FALSE(direct->usesPkexec());
        ASSERT_TRUE(elevated);
        EXPECT_FALSE(elevated->usesPkexec());
    } else {
        EXPECT_FALSE(direct);
        ASSERT_TRUE(elevated);
        EXPECT_TRUE(elevated->usesPkexec());
    }
}

TEST_F(WriterTest, OneWriterWritesSeveralTimesWithTheRealHelper) {
    auto w = writer(kHelper, Elevation::Direct);
    ASSERT_TRUE(w);
    std::string big;
    for (int i = 0; big.size() < 2 * 1024 * 1024; ++i) {
        big += "<key>k" + std::to_string(i) + "</key>\n";
    }
    for (const std::string& contents : {big, std::string("second"), std::string()}) {
        w->setFileURL(target_);
        w->setFileContents(contents);
        EXPECT_TRUE(w->updateFile());
        EXPECT_TRUE(readFile(target_) == contents);
    }
    // The helper's refusal comes back as a failure, with its reason in the log.
    LogCapture log;
    w->setFileURL(temp_.path());
    w->setFileContents("x");
    EXPECT_FALSE(w->updateFile());
    EXPECT_EQ(log.texts().back(),
              "orvendal-authopen: 'orvendal-authopen: " + temp_.path().string() + ": is a folder\n'");
}

TEST_F(WriterTest, WritingWithoutContentsIsAProgrammingError) {
    auto w = writer(goodTool_, Elevation::Direct);
    ASSERT_TRUE(w);
    LogCapture log;
    w->setFileURL(target_);
    EXPECT_FALSE(w->updateFile());
    EXPECT_EQ(log.texts(), std::vector<std::string>{"TRVPrivilegedFileWriter.cpp: not enough data to update file"});
    EXPECT_EQ(readFile(target_), "old contents");
}

TEST_F(WriterTest, TheToolIsFoundThroughTheEnvironmentAndTheConfiguration) {
    ::setenv("ORVENDAL_AUTHOPEN", goodTool_.c_str(), 1);
    EXPECT_EQ(TRVPrivilegedFileWriter::locateTool(), goodTool_);
    TRVPrivilegedFileWriter::Configuration configuration;
    configuration.elevation = Elevation::Direct;
    const auto previous = TRVPrivilegedFileWriter::setConfiguration(configuration);
    auto w = TRVPrivilegedFileWriter::init();
    ::unsetenv("ORVENDAL_AUTHOPEN");
    TRVPrivilegedFileWriter::setConfiguration(previous);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->toolPath(), goodTool_);
}
