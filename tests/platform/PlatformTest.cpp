#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/AtomicFile.h"
#include "platform/Localized.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/TextCompare.h"

using namespace orv;
namespace fs = std::filesystem;

TEST(Log, CaptureSeesClassPrefixedLinesAndRestoresSink) {
    std::vector<std::string> outer;
    auto previous = Log::setSink([&](LogLevel, std::string_view l) { outer.emplace_back(l); });
    {
        LogCapture capture;
        Log::write(LogLevel::Error, "TRVThing", "went wrong");
        Log::fault("plain");
        ASSERT_EQ(capture.lines().size(), 2u);
        EXPECT_EQ(capture.lines()[0].level, LogLevel::Error);
        EXPECT_EQ(capture.lines()[0].text, "TRVThing: went wrong");
        EXPECT_EQ(capture.lines()[1].level, LogLevel::Fault);
    }
    Log::defaultMessage("after");
    Log::setSink(previous);
    EXPECT_EQ(outer, std::vector<std::string>{"after"});
}

TEST(Localized, FallsBackToEnglishAndUsesHook) {
    EXPECT_EQ(localized("Hello"), "Hello");
    auto old = setLocalizationHook([](std::string_view table, std::string_view text) {
        return std::string(table) + "|" + std::string(text);
    });
    EXPECT_EQ(localized("TRVApplicationSupport", "Quit"), "TRVApplicationSupport|Quit");
    setLocalizationHook(old);
    EXPECT_EQ(localized("Quit"), "Quit");
}

namespace {
struct Ping {
    int n;
};
struct Pong {};
}  // namespace

TEST(NotificationCenter, TypedDeliveryBySenderAndRAIIRemoval) {
    NotificationCenter center;
    int a = 0, b = 0, other = 0;
    int senderA = 0, senderB = 0;
    {
        auto all = center.addObserver<Ping>([&](const Ping& p) { a += p.n; });
        auto onlyB = center.addObserver<Ping>([&](const Ping& p) { b += p.n; }, &senderB);
        auto pong = center.addObserver<Pong>([&](const Pong&) { ++other; });
        center.post(Ping{1}, &senderA);
        center.post(Ping{10}, &senderB);
        EXPECT_EQ(a, 11);
        EXPECT_EQ(b, 10);
        EXPECT_EQ(other, 0);
        EXPECT_EQ(center.observerCount(), 3u);
    }
    EXPECT_EQ(center.observerCount(), 0u);
    center.post(Ping{100});
    EXPECT_EQ(a, 11);
}

TEST(NotificationCenter, HandlerMayUnsubscribeItselfAndOthersWhilePosting) {
    NotificationCenter center;
    int first = 0, second = 0;
    Subscription s2;
    Subscription s1 = center.addObserver<Ping>([&](const Ping&) {
        ++first;
        s1.reset();
        s2.reset();
    });
    s2 = center.addObserver<Ping>([&](const Ping&) { ++second; });
    center.post(Ping{1});
    center.post(Ping{1});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(NotificationCenter, SubscriptionOutlivingCenterIsHarmless) {
    Subscription s;
    {
        NotificationCenter center;
        s = center.addObserver<Pong>([](const Pong&) {});
    }
    s.reset();
    SUCCEED();
}

TEST(TextCompare, CaseInsensitiveOrder) {
    EXPECT_EQ(caseInsensitiveCompare("a", "B"), -1);
    EXPECT_EQ(caseInsensitiveCompare("abc", "ABC"), 0);
    EXPECT_EQ(caseInsensitiveCompare("\xC3\x84rger", "\xC3\xA4rger"), 0);  // Ärger / ärger
    EXPECT_EQ(caseInsensitiveCompare("ab", "a"), 1);
    EXPECT_TRUE(isValidUTF8("h\xC3\xA9llo \xF0\x9F\x98\x80"));
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"})
        EXPECT_FALSE(isValidUTF8(bad)) << bad;
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("orv-atomic-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(AtomicFileTest, WritesThroughSymlinkAndLeavesNoTemporaryFiles) {
    fs::path target = dir / "real.plist";
    fs::path link = dir / "link.plist";
    ASSERT_TRUE(writeFileAtomically(target, "old"));
    fs::create_symlink("real.plist", link);
    ASSERT_TRUE(writeFileAtomically(link, "new contents"));
    EXPECT_TRUE(fs::is_symlink(link));
    std::string read;
    ASSERT_TRUE(readWholeFile(target, read));
    EXPECT_EQ(read, "new contents");
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 2);
}

TEST_F(AtomicFileTest, FailuresNameThePathAndLeaveTheOldFile) {
    std::string read;
    auto missing = readWholeFile(dir / "nope", read);
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.message.find("nope"), std::string::npos);

    auto intoMissingFolder = writeFileAtomically(dir / "no" / "such" / "file", "x");
    EXPECT_FALSE(intoMissingFolder);

    ASSERT_TRUE(writeFileAtomically(dir / "big", std::string(100, 'x')));
    auto capped = readWholeFile(dir / "big", read, 10);
    EXPECT_FALSE(capped);
    EXPECT_EQ(capped.message, (dir / "big").string() + ": larger than 10 bytes");

    fs::create_directories(dir / "adir");
    EXPECT_FALSE(writeFileAtomically(dir / "adir", "x"));
    EXPECT_TRUE(fs::is_directory(dir / "adir"));
}

TEST_F(AtomicFileTest, ReadsRefuseWhatIsNoRegularFileWithoutBlockingAndStayWithinTheCap) {
    const fs::path fifo = dir / "fifo.plist";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string read;
    auto r = readWholeFile(fifo, read);  // would wait for a writer forever if opened blocking
    EXPECT_FALSE(r);
    EXPECT_EQ(r.reason, kNotARegularFileReason);
    EXPECT_EQ(r.message, fifo.string() + ": not a regular file");
    EXPECT_EQ(readWholeFile("/dev/zero", read).reason, kNotARegularFileReason);

    ASSERT_TRUE(writeFileAtomically(dir / "big", std::string(100, 'x')));
    EXPECT_EQ(readWholeFile(dir / "big", read, 10).reason, "larger than 10 bytes");
    EXPECT_EQ(tooLargeReason(kPropertyListReadCap), "larger than 256 MB");
    // Writes never replace what is no regular file, also through a link.
    fs::create_symlink(fifo, dir / "link.plist");
    EXPECT_EQ(writeFileAtomically(dir / "link.plist", "x").reason, kNotARegularFileReason);
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(AtomicFileTest, PathsResolveInsideTheirTree) {
    const fs::path root = dir / "root";
    fs::create_directories(root / "Users" / "jo" / "Library" / "Preferences");
    fs::create_directories(root / "Shared");
    const fs::path prefs = root / "Users" / "jo" / "Library" / "Preferences";
    fs::create_symlink("/Shared/a.plist", prefs / "absolute.plist");
    fs::create_symlink("../../../../../../../../etc/passwd", prefs / "climbing.plist");
    fs::create_symlink("/Shared", root / "Users" / "jo" / "SharedLink");
    fs::create_symlink("loop.plist", prefs / "loop.plist");
    const fs::path home = dir / "home";
    fs::create_directories(home);
    fs::create_symlink("../root-less/x", home / "out.plist");

    struct Case {
        fs::path path;
        std::optional<fs::path> expected;
    };
    const std::vector<Case> cases = {
        {prefs / "plain.plist", prefs / "plain.plist"},
        {prefs / "absolute.plist", root / "Shared" / "a.plist"},
        {prefs / "climbing.plist", root / "etc" / "passwd"},  // "/.." is "/" there
        {root / "Users" / "jo" / "SharedLink" / "b.plist", root / "Shared" / "b.plist"},
        {prefs / "loop.plist", std::nullopt},
        {home / "out.plist", std::nullopt},  // out of a home given apart from the root
        {dir / "elsewhere", dir / "elsewhere"},  // not in the tree: not ours to confine
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolvePathInTree(c.path, root, {root, home}), c.expected) << c.path;
    // The host's own tree: "/" as root resolves as the kernel does.
    EXPECT_EQ(resolvePathInTree(prefs / "absolute.plist", "/", {"/"}), fs::path("/Shared/a.plist"));
}

TEST_F(AtomicFileTest, AFolderLockExcludesOtherProcessesUntilReleased) {
    auto tryInChild = [&] {
        ::fflush(nullptr);
        pid_t child = ::fork();
        if (child == 0) {
            FolderLock lock(dir, 50);
            ::_exit(lock.held() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    {
        FolderLock lock(dir);
        ASSERT_TRUE(lock.held());
        EXPECT_FALSE(tryInChild());
    }
    EXPECT_TRUE(tryInChild());
    FolderLock missing(dir / "none");
    EXPECT_FALSE(missing.held());
    EXPECT_EQ(missing.result().errnoValue, ENOENT);
}

TEST_F(AtomicFileTest, APipeTheUserNamesIsReadOnceItsWriterComes) {
    const fs::path fifo = dir / "input";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ::fflush(nullptr);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::usleep(200000);  // the reader is there first, as with "write --value-file PIPE"
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        const bool ok = fd >= 0 && ::write(fd, "value", 5) == 5;
        ::_exit(ok ? 0 : 1);
    }
    std::string read;
    const FileResult result = readWholeFile(fifo, read, kPropertyListReadCap, ReadKind::AnyFile);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(result) << result.message;
    EXPECT_EQ(read, "value");
}
