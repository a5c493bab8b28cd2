/*
 * Tests TRVUserDefaultsFileObserver as wired into the engine. Observers for the user, system and
 * sandbox-container folders turn item events into UserDefaultsDidChange notifications and refresh
 * or drop cached domains. The Observation fixture records each notification as a Seen value. The
 * plain tests call the observer callbacks directly, while LiveObservation makes real file changes
 * and pumps the watcher's descriptors through poll and processObserverEvents. Kind 1 follows a
 * change, 2 an appearance and 3 a deletion, as the callbacks used in each case show.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>

#include "EngineTestSupport.h"
#include "engine/TRVUserDefaultsFileObserver.h"
#include "platform/RecursiveFolderWatcher.h"

using namespace orv;
using namespace orv::test;

namespace {

const std::string D = "com.example.editor";

// Flattens a notification, with kind cast to unsigned, so the defaulted == and PrintTo let gtest
// compare and print whole lists.
struct Seen {
    std::string domain, container;
    bool anyUser, anyHost;
    fs::path url;
    unsigned kind;
    bool operator==(const Seen&) const = default;
};

// Found by gtest through argument-dependent lookup to print Seen values in failure messages.
void PrintTo(const Seen& s, std::ostream* os) {
    *os << s.kind << " " << s.domain << " [" << s.container << "] " << s.anyUser << s.anyHost << " " << s.url;
}

class Observation : public ::testing::Test {
protected:
    // The engine is created only when watching is off or a RecursiveFolderWatcher can be made for
    // the tree; otherwise e stays null. Containers is created first because an observer needs an
    // existing folder to watch.
    explicit Observation(bool watch = false) {
        auto c = t.configuration();
        c.observeFolders = true;
        c.watchFileSystem = watch;
        c.notificationCenter = &center;
        fs::create_directories(t.home() / "Library" / "Containers");
        if (watch) {
            std::string message;
            if (!RecursiveFolderWatcher::create(
                    t.root(), [](const fs::path&, RecursiveFolderWatcher::Event) {}, &message))
                return;  // no watcher in this build: the tests skip
        }
        e = TempTree::engine(c);
        subscription = center.addObserver<UserDefaultsDidChange>(
            [this](const UserDefaultsDidChange& n) {
                seen.push_back(
                    {n.domain, n.container, n.anyUserScope, n.anyHostScope, n.url, static_cast<unsigned>(n.kind)});
            },
            e.get());
    }

    // Members are destroyed in reverse order, so the subscription and engine go before the center
    // and the tree they use.
    TempTree t;
    NotificationCenter center;
    std::unique_ptr<TRVFileAccessUserDefaults> e;
    Subscription subscription;
    std::vector<Seen> seen;
    fs::path userFile = t.userPrefs() / (D + ".plist");
};

}  // namespace

// The change callback rereads the cached entry, so the second read sees V as 2. It also posts one
// change notification for the user any-host scope with an empty container.
TEST_F(Observation, ChangeRefreshesTheCachedEntryAndNotifies) {
    writePlist(userFile, dict({{"V", PlistValue::integer(1)}}));
    EXPECT_EQ(intOf(e->allValuesOfDomain(D, false, true), "V"), 1);
    writePlist(userFile, dict({{"V", PlistValue::integer(2)}}));
    e->userDefaultsObserver()->presentedSubitemDidChangeAtURL(userFile);
    EXPECT_EQ(intOf(e->allValuesOfDomain(D, false, true), "V"), 2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Seen{D, "", false, true, userFile, 1}));
}

// Only paths that map to a domain send a notification. The system ByHost file, a ByHost file for
// another host, an atomic-write temporary and a subfolder are dropped, leaving just the appearance
// and the removal.
TEST_F(Observation, KindsScopesAndItemsThatAreNoPreferenceFiles) {
    const fs::path hostFile = t.byHost() / (D + "." + std::string(kHost) + ".plist");
    const fs::path systemGlobal = t.systemPrefs() / ".GlobalPreferences.plist";
    auto* user = e->userDefaultsObserver();
    auto* system = e->systemDefaultsObserver();
    user->presentedSubitemDidAppearAtURL(hostFile);
    system->accommodatePresentedSubitemDeletionAtURL(systemGlobal);
    system->presentedSubitemDidChangeAtURL(t.systemPrefs() / "ByHost" / ("x." + std::string(kHost) + ".plist"));
    user->presentedSubitemDidChangeAtURL(t.byHost() / (D + "." + std::string(kOtherHost) + ".plist"));
    user->presentedSubitemDidChangeAtURL(t.userPrefs() / ".com.example.editor.plist.x7Yz9Q");
    user->presentedSubitemDidChangeAtURL(t.userPrefs() / "sub");
    EXPECT_EQ(seen, (std::vector<Seen>{{D, "", false, false, hostFile, 2},
                                       {"NSGlobalDomain", "", true, false, systemGlobal, 3}}));
}

// Notifying about a domain does not load that domain into the cache.
TEST_F(Observation, NotificationForAnUncachedDomainBuildsNoCache) {
    e->userDefaultsObserver()->presentedSubitemDidChangeAtURL(t.userPrefs() / "com.example.other.plist");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(e->cacheByDomain().count("com.example.other"), 0u);
}

// A move within the folder reports the old path's removal before the new path's appearance.
TEST_F(Observation, MoveInsideTheFolderIsRemovalThenAppearance) {
    const fs::path a = t.userPrefs() / "a.plist", b = t.userPrefs() / "b.plist";
    e->userDefaultsObserver()->presentedSubitemAtURL(a, b);
    EXPECT_EQ(seen, (std::vector<Seen>{{"a", "", false, true, a, 3}, {"b", "", false, true, b, 2}}));
    seen.clear();
    // Out of the folder: only the removal; into it from elsewhere: only the appearance.
    e->userDefaultsObserver()->presentedSubitemAtURL(a, t.home() / "a.plist");
    e->userDefaultsObserver()->presentedSubitemAtURL(t.home() / "b.plist", b);
    // A relative source path yields no notification at all, not even b's appearance.
    e->userDefaultsObserver()->presentedSubitemAtURL("relative.plist", b);
    EXPECT_EQ(seen, (std::vector<Seen>{{"a", "", false, true, a, 3}, {"b", "", false, true, b, 2}}));
}

// Notifications from the sandbox observer carry the container name. Removing the container folder
// drops the domain's cache, and the value set without saving goes with it.
TEST_F(Observation, ContainersComeAndGo) {
    const std::string boxed = "com.example.boxed";
    const fs::path file = t.container(boxed) / (boxed + ".plist");
    writePlist(file, dict({{"V", PlistValue::integer(1)}}));
    EXPECT_EQ(intOf(e->allValuesOfDomain(boxed, false, true), "V"), 1);
    e->setValue(PlistValue::integer(5), "Unsaved", boxed, false, true);

    e->sandboxObserver()->presentedSubitemDidChangeAtURL(file);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Seen{boxed, boxed, false, true, file, 1}));

    // The container folder itself: the domain's cache goes, unsaved changes with it; no notification.
    const fs::path containerFolder = t.home() / "Library" / "Containers" / boxed;
    fs::remove_all(containerFolder);
    e->sandboxObserver()->accommodatePresentedSubitemDeletionAtURL(containerFolder);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(e->cacheByDomain().count(boxed), 0u);

    // The same path from another observer is no container event.
    e->persistentNonGlobalDomainValuesInSearchPathOrderForDomain(boxed);
    // The call just before reloads the domain into the cache, so the cache surviving here shows
    // that the user observer ignored the path.
    e->userDefaultsObserver()->accommodatePresentedSubitemDeletionAtURL(containerFolder);
    EXPECT_EQ(e->cacheByDomain().count(boxed), 1u);
    // Deeper items in the container are ordinary items.
    e->sandboxObserver()->presentedSubitemDidAppearAtURL(containerFolder / "Data");
    EXPECT_EQ(e->cacheByDomain().count(boxed), 1u);
    EXPECT_EQ(seen.size(), 1u);
}

// After synchronize writes the file, the change callback keeps the cached entry, with its
// timeStamp and values unchanged, but one notification is still posted. Index 1 is the
// current-user any-host entry, matching indexInNonGlobalSearchPathForAnyUser.
TEST_F(Observation, OwnSaveIsReportedWithoutReadingTheFileAgain) {
    e->setValue(PlistValue::integer(1), "V", D, false, true);
    ASSERT_TRUE(e->synchronize());
    auto entry = e->cacheByDomain().at(D)[1];
    const auto stamp = entry->timeStamp;
    e->userDefaultsObserver()->presentedSubitemDidChangeAtURL(userFile);
    EXPECT_EQ(entry->timeStamp, stamp);
    EXPECT_EQ(intOf(entry->values, "V"), 1);
    EXPECT_EQ(seen.size(), 1u);
}

// initObservingFolderURL refuses a missing path or a file, and accepts a link to a folder while
// keeping the link path as given. With watching off its descriptor is -1, and with no engine its
// callbacks do nothing.
TEST(ObserverCreation, NeedsAnExistingFolder) {
    TempTree t;
    EXPECT_FALSE(TRVUserDefaultsFileObserver::initObservingFolderURL(t.root() / "missing", nullptr, false));
    writeBytes(t.root() / "file", "");
    EXPECT_FALSE(TRVUserDefaultsFileObserver::initObservingFolderURL(t.root() / "file", nullptr, false));
    fs::create_symlink(t.userPrefs(), t.root() / "link");
    auto o = TRVUserDefaultsFileObserver::initObservingFolderURL(t.root() / "link", nullptr, false);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->presentedItemURL(), t.root() / "link");
    EXPECT_EQ(o->descriptor(), -1);
    o->presentedSubitemDidChangeAtURL(t.userPrefs() / "x.plist");  // without an engine: nothing
}

// --- through real file operations (needs the folder watcher) ---

namespace {

// Runs the fixture with watching on, and SetUp skips the test when the constructor could not
// create the engine.
class LiveObservation : public Observation {
protected:
    LiveObservation() : Observation(true) {}
    void SetUp() override {
        if (!e)
            GTEST_SKIP() << "folder watching is not available in this build";
    }

    // Delivers events until `count` notifications arrived or a few seconds passed.
    void waitFor(std::size_t count, int milliseconds = 5000) {
        // Waits 50 ms per poll normally, but only the watcher's settle time after
        // processObserverEvents reports held-back events, so settled events are delivered
        // promptly.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        bool heldBack = false;
        while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::vector<pollfd> fds;
            for (int fd : e->observerDescriptors())
                fds.push_back({fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), heldBack ? std::max(1, RecursiveFolderWatcher::settleMilliseconds()) : 50);
            heldBack = e->processObserverEvents();
        }
    }
    // Lets every pending event settle and be delivered.
    void drain() {
        // Runs for three settle periods, at least 60 ms, so late or coalesced events arrive before
        // the test inspects seen.
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(3 * std::max(20, RecursiveFolderWatcher::settleMilliseconds()));
        while (std::chrono::steady_clock::now() < until) {
            std::vector<pollfd> fds;
            for (int fd : e->observerDescriptors())
                fds.push_back({fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 10);
            e->processObserverEvents();
        }
    }
};

}  // namespace

// The atomic write must collapse into one notification for the final path, accepted as either a
// change or an appearance.
TEST_F(LiveObservation, ChangeByAtomicReplacementIsOneNotification) {
    writePlist(userFile, dict({{"V", PlistValue::integer(1)}}));
    waitFor(1);
    drain();
    EXPECT_EQ(intOf(e->allValuesOfDomain(D, false, true), "V"), 1);
    seen.clear();

    writePlist(userFile, dict({{"V", PlistValue::integer(2)}}));  // temporary file, then rename
    waitFor(1);
    drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].url, userFile);
    EXPECT_TRUE(seen[0].kind == 1 || seen[0].kind == 2);
    EXPECT_EQ(intOf(e->allValuesOfDomain(D, false, true), "V"), 2);
}

TEST_F(LiveObservation, AppearanceRemovalAndMove) {
    const fs::path a = t.userPrefs() / "a.plist", b = t.userPrefs() / "b.plist";
    writeBytes(a, "");
    waitFor(1);
    drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Seen{"a", "", false, true, a, 2}));
    seen.clear();

    // A real rename must give the same removal-then-appearance pair as the direct callback test.
    fs::rename(a, b);
    waitFor(2);
    drain();
    EXPECT_EQ(seen, (std::vector<Seen>{{"a", "", false, true, a, 3}, {"b", "", false, true, b, 2}}));
    seen.clear();

    fs::remove(b);
    waitFor(1);
    drain();
    EXPECT_EQ(seen, (std::vector<Seen>{{"b", "", false, true, b, 3}}));
}

// Deleting and recreating ByHost checks that files in the new folder are still seen. The new
// container's file notifies with the container name and can be read at once.
TEST_F(LiveObservation, NewByHostFolderAndContainers) {
    fs::remove_all(t.byHost());
    drain();
    seen.clear();
    const fs::path hostFile = t.byHost() / (D + "." + std::string(kHost) + ".plist");
    fs::create_directories(t.byHost());
    drain();
    writeBytes(hostFile, "");
    waitFor(1);
    drain();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (Seen{D, "", false, false, hostFile, 2}));
    seen.clear();

    const std::string boxed = "com.example.boxed";
    const fs::path file = t.container(boxed) / (boxed + ".plist");
    writePlist(file, dict({{"V", PlistValue::integer(1)}}));
    waitFor(1);
    drain();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (Seen{boxed, boxed, false, true, file, 2}));
    EXPECT_EQ(intOf(e->allValuesOfDomain(boxed, false, true), "V"), 1);
    seen.clear();

    fs::remove_all(t.home() / "Library" / "Containers" / boxed);
    // Removing the container drops its cache, and any notification that arrives must be a removal.
    drain();
    EXPECT_EQ(e->cacheByDomain().count(boxed), 0u);
    for (const auto& s : seen)
        EXPECT_EQ(s.kind, 3u);  // at most the removal of the file itself
}
