#include "platform/RecursiveFolderWatcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"

using namespace orv;
namespace fs = std::filesystem;
using Event = RecursiveFolderWatcher::Event;
using Report = std::pair<std::string, Event>;
using Reports = std::vector<Report>;

namespace orv {
void PrintTo(RecursiveFolderWatcher::Event e, std::ostream* os) {
    *os << (e == Event::Changed ? "Changed" : e == Event::Appeared ? "Appeared" : "Removed");
}
}  // namespace orv

namespace {

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A temporary base folder holding the watched folder "tree" and a sibling "outside" on the same
// file system, so that renames between them are moves.
class Watching : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orv-watch-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        tree_ = base_ / "tree";
        outside_ = base_ / "outside";
        fs::create_directories(tree_);
        fs::create_directories(outside_);
    }
    void TearDown() override {
        watcher_.reset();
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    void watch() {
        std::string message;
        watcher_ = RecursiveFolderWatcher::create(
            tree_, [this](const fs::path& item, Event e) { reports_.emplace_back(relative(item), e); }, &message);
        ASSERT_TRUE(watcher_) << message;
    }
    std::string relative(const fs::path& item) const {
        return item == tree_ ? std::string() : item.lexically_relative(tree_).string();
    }
    // What the next settled burst reports (nothing when the folder stays quiet for the timeout).
    Reports collect(int timeoutMilliseconds = 5000) {
        reports_.clear();
        if (watcher_) {
            watcher_->waitAndProcess(timeoutMilliseconds);
        }
        return std::move(reports_);
    }
    Reports quietPeriod() { return collect(3 * RecursiveFolderWatcher::settleMilliseconds()); }

    fs::path base_, tree_, outside_;
    std::unique_ptr<RecursiveFolderWatcher> watcher_;
    Reports reports_;
};

}  // namespace

TEST(RecursiveFolderWatcherCreate, RefusesWhatIsNoFolderAndFollowsALinkToOne) {
    char pattern[] = "/tmp/orv-watch-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path base = pattern;
    fs::create_directories(base / "real");
    writeFile(base / "file", "x");
    fs::create_directory_symlink(base / "real", base / "link");
    auto ignore = [](const fs::path&, Event) {};

    std::string message;
    EXPECT_FALSE(RecursiveFolderWatcher::create(base / "missing", ignore, &message));
    EXPECT_EQ(message, (base / "missing").string() + ": No such file or directory");
    EXPECT_FALSE(RecursiveFolderWatcher::create(base / "file", ignore, &message));
    EXPECT_EQ(message, (base / "file").string() + ": not a folder");
    EXPECT_FALSE(RecursiveFolderWatcher::create("", ignore, &message));

    // Reached through a link, items are reported under the link's path, as the caller names them.
    std::vector<fs::path> items;
    auto watcher = RecursiveFolderWatcher::create(
        base / "link" / "", [&](const fs::path& item, Event) { items.push_back(item); }, &message);
    ASSERT_TRUE(watcher) << message;
    EXPECT_EQ(watcher->folder(), base / "link");
    writeFile(base / "real" / "a.plist", "x");
    watcher->waitAndProcess(5000);
    EXPECT_EQ(items, std::vector<fs::path>{base / "link" / "a.plist"});
    watcher.reset();
    fs::remove_all(base);
}

TEST_F(Watching, FileWrittenInPlaceGivesOneChange) {
    writeFile(tree_ / "a.plist", "old");
    watch();
    {
        const int fd = ::open((tree_ / "a.plist").c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(::write(fd, "0123456789", 10), 10);
            ::fsync(fd);
        }
        ::close(fd);
    }
    EXPECT_EQ(collect(), (Reports{{"a.plist", Event::Changed}}));
    // Permissions alone are a change too.
    fs::permissions(tree_ / "a.plist", fs::perms::owner_read);
    EXPECT_EQ(collect(), (Reports{{"a.plist", Event::Changed}}));
    EXPECT_EQ(quietPeriod(), Reports{});
}

TEST_F(Watching, ReplacementThroughATemporaryFileReportsOnlyTheFinalName) {
    writeFile(tree_ / "existing.plist", "old");
    fs::create_directories(tree_ / "sub");
    writeFile(tree_ / "sub" / "deep.plist", "old");
    watch();

    struct Case {
        const char* name;
        fs::path final;
        Event expected;
    };
    const Case cases[] = {
        {"over an existing file", tree_ / "existing.plist", Event::Changed},
        {"new file", tree_ / "new.plist", Event::Appeared},
        {"in a subfolder", tree_ / "sub" / "deep.plist", Event::Changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path temporary = c.final.parent_path() / (c.final.filename().string() + ".sb-1234-XYZ");
        writeFile(temporary, "new contents");
        fs::rename(temporary, c.final);
        EXPECT_EQ(collect(), (Reports{{relative(c.final), c.expected}}));
    }
    // The engine's own atomic save.
    ASSERT_TRUE(writeFileAtomically(tree_ / "existing.plist", "saved"));
    EXPECT_EQ(collect(), (Reports{{"existing.plist", Event::Changed}}));
    // A file that came and went within one burst leaves no trace.
    writeFile(tree_ / "scratch", "x");
    fs::remove(tree_ / "scratch");
    EXPECT_EQ(quietPeriod(), Reports{});
}

TEST_F(Watching, RenameWithinTheTreeIsRemovalThenAppearance) {
    writeFile(tree_ / "a.plist", "a");
    fs::create_directories(tree_ / "x" / "y");
    writeFile(tree_ / "x" / "y" / "f", "f");
    watch();

    fs::rename(tree_ / "a.plist", tree_ / "b.plist");
    EXPECT_EQ(collect(), (Reports{{"a.plist", Event::Removed}, {"b.plist", Event::Appeared}}));

    // A folder renamed within the tree: its contents move with it and stay watched.
    fs::rename(tree_ / "x", tree_ / "z");
    EXPECT_EQ(collect(), (Reports{{"x/y/f", Event::Removed},
                                  {"x/y", Event::Removed},
                                  {"x", Event::Removed},
                                  {"z", Event::Appeared},
                                  {"z/y", Event::Appeared},
                                  {"z/y/f", Event::Appeared}}));
    writeFile(tree_ / "z" / "y" / "f", "changed");
    EXPECT_EQ(collect(), (Reports{{"z/y/f", Event::Changed}}));
}

TEST_F(Watching, NestedFoldersMadeAtOnceAreReportedAndWatched) {
    watch();
    fs::create_directories(tree_ / "a" / "b" / "c");
    writeFile(tree_ / "a" / "one", "1");
    writeFile(tree_ / "a" / "b" / "c" / "two", "2");
    EXPECT_EQ(collect(), (Reports{{"a", Event::Appeared},
                                  {"a/b", Event::Appeared},
                                  {"a/b/c", Event::Appeared},
                                  {"a/b/c/two", Event::Appeared},
                                  {"a/one", Event::Appeared}}));
    writeFile(tree_ / "a" / "b" / "c" / "two", "changed");
    writeFile(tree_ / "a" / "b" / "c" / "three", "3");
    EXPECT_EQ(collect(), (Reports{{"a/b/c/three", Event::Appeared}, {"a/b/c/two", Event::Changed}}));
}

TEST_F(Watching, MovesOutOfAndIntoTheTree) {
    fs::create_directories(tree_ / "leaving" / "inner");
    writeFile(tree_ / "leaving" / "inner" / "f", "f");
    writeFile(tree_ / "file", "x");
    fs::create_directories(outside_ / "arriving" / "inner");
    writeFile(outside_ / "arriving" / "inner" / "g", "g");
    watch();

    fs::rename(tree_ / "leaving", outside_ / "leaving");
    fs::rename(tree_ / "file", outside_ / "file");
    EXPECT_EQ(collect(), (Reports{{"leaving/inner/f", Event::Removed},
                                  {"leaving/inner", Event::Removed},
                                  {"leaving", Event::Removed},
                                  {"file", Event::Removed}}));
    // What moved out is no longer watched.
    writeFile(outside_ / "leaving" / "inner" / "f", "changed outside");
    writeFile(outside_ / "leaving" / "new", "new outside");
    EXPECT_EQ(quietPeriod(), Reports{});

    fs::rename(outside_ / "arriving", tree_ / "arrived");
    fs::rename(outside_ / "file", tree_ / "file");
    EXPECT_EQ(collect(), (Reports{{"arrived", Event::Appeared},
                                  {"arrived/inner", Event::Appeared},
                                  {"arrived/inner/g", Event::Appeared},
                                  {"file", Event::Appeared}}));
    writeFile(tree_ / "arrived" / "inner" / "g", "changed inside");
    EXPECT_EQ(collect(), (Reports{{"arrived/inner/g", Event::Changed}}));
}

TEST_F(Watching, LinksBelowTheFolderAreItemsAndNotFollowed) {
    watch();
    fs::create_directory_symlink(outside_, tree_ / "elsewhere");
    EXPECT_EQ(collect(), (Reports{{"elsewhere", Event::Appeared}}));
    writeFile(outside_ / "f", "x");
    EXPECT_EQ(quietPeriod(), Reports{});
    fs::remove(tree_ / "elsewhere");
    EXPECT_EQ(collect(), (Reports{{"elsewhere", Event::Removed}}));
}

TEST_F(Watching, RemovedFolderTreeIsReportedAndCanComeBack) {
    fs::create_directories(tree_ / "Containers" / "com.example" / "Data");
    writeFile(tree_ / "Containers" / "com.example" / "Data" / "p.plist", "p");
    writeFile(tree_ / "Containers" / "com.example" / "meta", "m");
    watch();

    fs::remove_all(tree_ / "Containers" / "com.example");
    EXPECT_EQ(collect(), (Reports{{"Containers/com.example/meta", Event::Removed},
                                  {"Containers/com.example/Data/p.plist", Event::Removed},
                                  {"Containers/com.example/Data", Event::Removed},
                                  {"Containers/com.example", Event::Removed}}));
    fs::create_directories(tree_ / "Containers" / "com.example" / "Data");
    EXPECT_EQ(collect(),
              (Reports{{"Containers/com.example", Event::Appeared}, {"Containers/com.example/Data", Event::Appeared}}));
    writeFile(tree_ / "Containers" / "com.example" / "Data" / "p.plist", "again");
    EXPECT_EQ(collect(), (Reports{{"Containers/com.example/Data/p.plist", Event::Appeared}}));
}

TEST_F(Watching, RemovalOfTheWatchedFolderItselfIsReportedLast) {
    fs::create_directories(tree_ / "sub");
    writeFile(tree_ / "sub" / "f", "f");
    writeFile(tree_ / "g", "g");
    watch();
    fs::remove_all(tree_);
    EXPECT_EQ(
        collect(),
        (Reports{{"sub/f", Event::Removed}, {"sub", Event::Removed}, {"g", Event::Removed}, {"", Event::Removed}}));
    // A folder made again at the same place is not watched by this watcher.
    fs::create_directories(tree_);
    writeFile(tree_ / "h", "h");
    EXPECT_EQ(quietPeriod(), Reports{});
    EXPECT_FALSE(watcher_->processEvents());
}

TEST_F(Watching, WatchedFolderMovedAwayIsRemoved) {
    writeFile(tree_ / "g", "g");
    watch();
    fs::rename(tree_, outside_ / "moved");
    EXPECT_EQ(collect(), (Reports{{"g", Event::Removed}, {"", Event::Removed}}));
    writeFile(outside_ / "moved" / "g", "changed after the move");
    EXPECT_EQ(quietPeriod(), Reports{});
}

TEST_F(Watching, ManyFilesAtOnceAreEachReportedOnce) {
    watch();
    std::map<std::string, int> expected;
    for (int folder = 0; folder < 10; ++folder) {
        const std::string name = "f" + std::to_string(folder);
        fs::create_directories(tree_ / name);
        expected[name] = 0;
        for (int i = 0; i < 100; ++i) {
            const std::string item = name + "/item" + std::to_string(i) + ".plist";
            writeFile(tree_ / item, "contents");
            expected[item] = 0;
        }
    }
    std::map<std::string, int> seen;
    for (const auto& [item, event] : collect()) {
        EXPECT_EQ(event, Event::Appeared) << item;
        ++seen[item];
    }
    for (auto& [item, count] : expected) {
        count = 1;
    }
    EXPECT_EQ(seen, expected);
}

// More events than the kernel queues: the overflow makes the watcher compare the whole tree.
TEST_F(Watching, QueueOverflowIsFollowedByARescan) {
    int limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    if (limit <= 0 || limit > 60000) {
        GTEST_SKIP() << "the event queue holds " << limit << " events; too many to overflow quickly";
    }
    writeFile(tree_ / "kept", "same");
    writeFile(tree_ / "gone", "x");
    writeFile(tree_ / "grown", "x");
    fs::create_directories(tree_ / "old");
    fs::create_directories(tree_ / "new");
    watch();

    // Each new empty file gives two events (created, closed after writing) in a watched folder.
    const int count = limit / 2 + 1000;
    for (int i = 0; i < count; ++i) {
        const int fd = ::open((tree_ / "new" / std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    fs::remove(tree_ / "gone");
    std::ofstream(tree_ / "grown", std::ios::app) << "more";
    fs::rename(tree_ / "old", tree_ / "renamed");

    std::map<std::string, Event> last;
    int reported = 0;
    for (const auto& [item, event] : collect()) {
        last[item] = event;
        ++reported;
    }
    EXPECT_EQ(reported, count + 4);  // the new files, gone, grown, old, renamed
    EXPECT_EQ(last.size(), static_cast<std::size_t>(reported));
    EXPECT_EQ(last["gone"], Event::Removed);
    EXPECT_EQ(last["grown"], Event::Changed);
    EXPECT_EQ(last["old"], Event::Removed);
    EXPECT_EQ(last["renamed"], Event::Appeared);
    EXPECT_EQ(last["new/0"], Event::Appeared);
    EXPECT_EQ(last["new/" + std::to_string(count - 1)], Event::Appeared);
    EXPECT_FALSE(last.count("kept"));

    // Watching goes on normally afterwards, in new and renamed folders alike.
    writeFile(tree_ / "renamed" / "f", "x");
    writeFile(tree_ / "new" / "0", "x");
    EXPECT_EQ(collect(), (Reports{{"new/0", Event::Changed}, {"renamed/f", Event::Appeared}}));
}

// How an event loop drives it: wait on the descriptor only, with no timer of its own.
TEST_F(Watching, DescriptorAloneDrivesAnEventLoop) {
    watch();
    writeFile(tree_ / "a", "x");
    const int fd = watcher_->descriptor();
    int wakeUps = 0;
    bool held = true;
    while (reports_.empty() && wakeUps < 10) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        ++wakeUps;
        held = watcher_->processEvents();
    }
    EXPECT_EQ(reports_, (Reports{{"a", Event::Appeared}}));
    EXPECT_FALSE(held);
    EXPECT_EQ(wakeUps, 2);  // the event, then the settled burst
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);
}

TEST_F(Watching, CallbackMayDestroyTheWatcher) {
    watch();
    int calls = 0;
    std::string message;
    watcher_ = RecursiveFolderWatcher::create(
        tree_,
        [&](const fs::path&, Event) {
            ++calls;
            watcher_.reset();
        },
        &message);
    writeFile(tree_ / "a", "x");
    writeFile(tree_ / "b", "x");
    auto* raw = watcher_.get();
    raw->waitAndProcess(5000);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(watcher_);
}

// A callback that changes the folder and calls back in: the new change comes as a later burst,
// announced through the descriptor like any other.
TEST_F(Watching, CallbackMayChangeTheFolderAndCallBackIn) {
    std::string message;
    Reports seen;
    watcher_ = RecursiveFolderWatcher::create(
        tree_,
        [&](const fs::path& item, Event e) {
            seen.emplace_back(relative(item), e);
            if (seen.size() == 1) {
                writeFile(tree_ / "b", "x");
                EXPECT_TRUE(watcher_->processEvents());
            }
        },
        &message);
    ASSERT_TRUE(watcher_) << message;
    writeFile(tree_ / "a", "x");
    for (int wakeUps = 0; seen.size() < 2 && wakeUps < 10; ++wakeUps) {
        pollfd p{watcher_->descriptor(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        watcher_->processEvents();
    }
    EXPECT_EQ(seen, (Reports{{"a", Event::Appeared}, {"b", Event::Appeared}}));
}
