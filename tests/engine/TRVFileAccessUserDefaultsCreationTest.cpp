/*
 * Checks how the engine is created: the code and log text each failing step reports, and the
 * observers and private Containers folder made when folders are observed. It also covers the
 * shared instance with its last creation code, and the saving of pending changes both when the
 * terminate notification is posted and when the engine is destroyed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "EngineTestSupport.h"
#include "engine/TRVUserDefaultsFileObserver.h"
#include "platform/ApplicationNotifications.h"
#include "platform/Log.h"

using namespace orv;
using namespace orv::test;

namespace {

// Turns on folder observers without file system watching, so only the creation steps are
// exercised.
TRVFileAccessUserDefaults::Configuration observing(const TempTree& t) {
    auto c = t.configuration();
    c.observeFolders = true;
    c.watchFileSystem = false;  // observers without the file system: creation rules only
    return c;
}

// The code starts at 99 so a value never written would show, and an engine must exist exactly when
// the code is 0.
std::uint64_t creationCode(TRVFileAccessUserDefaults::Configuration c) {
    std::uint64_t code = 99;
    auto e = TRVFileAccessUserDefaults::create(std::move(c), &code);
    EXPECT_EQ(e != nullptr, code == 0);
    return code;
}

}  // namespace

TEST(EngineCreation, MakesTheMissingContainersFolderAndReadsTheGlobalDomain) {
    TempTree t;
    writePlist(t.userPrefs() / ".GlobalPreferences.plist", dict({{"AppleLocale", PlistValue::string("en_GB")}}));
    std::uint64_t code = 99;
    auto e = TRVFileAccessUserDefaults::create(observing(t), &code);
    ASSERT_TRUE(e);
    EXPECT_EQ(code, 0u);
    struct stat st {};
    ASSERT_EQ(::stat((t.home() / "Library" / "Containers").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The repaired Containers folder is made private, with mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(e->userDefaultsObserver() && e->systemDefaultsObserver() && e->sandboxObserver());
    EXPECT_EQ(e->userDefaultsObserver()->observedFolderURL(), t.userPrefs());
    EXPECT_EQ(e->systemDefaultsObserver()->observedFolderURL(), t.systemPrefs());
    EXPECT_EQ(e->sandboxObserver()->observedFolderURL(), t.home() / "Library" / "Containers");
    ASSERT_EQ(e->cacheByDomain().count("NSGlobalDomain"), 1u);
    // The global domain is read during creation, so its user entry already holds values.
    EXPECT_TRUE(e->cacheByDomain().at("NSGlobalDomain")[1]->values);
}

TEST(EngineCreation, EachFailingStepGivesItsCodeAndMessage) {
    TempTree t;
    LogCapture log;

    auto noHome = t.configuration();
    // Each case breaks one more step: no home gives 1, a missing system folder 2, and a plain file
    // where Containers belongs 3, with that file left untouched.
    noHome.tree.home.clear();
    EXPECT_EQ(creationCode(noHome), 1u);
    EXPECT_EQ(log.texts().back(), "TRVFileAccessUserDefaults: Could not determine real home directory path!");

    fs::remove_all(t.systemPrefs());
    EXPECT_EQ(creationCode(observing(t)), 2u);
    EXPECT_EQ(log.lines().back().level, LogLevel::Error);
    EXPECT_EQ(log.texts().back(), "TRVFileAccessUserDefaults: could not create preference observers (FATAL).");
    fs::create_directories(t.systemPrefs());

    writeBytes(t.home() / "Library" / "Containers", "a file where the folder belongs");
    EXPECT_EQ(creationCode(observing(t)), 3u);
    EXPECT_EQ(log.texts().back(), "TRVFileAccessUserDefaults: could not repair missing sandbox container (FATAL).");
    EXPECT_EQ(readBytes(t.home() / "Library" / "Containers"), "a file where the folder belongs");

    // The one-shot configuration neither watches nor repairs anything.
    EXPECT_EQ(creationCode(t.configuration()), 0u);
}

TEST(EngineCreation, SharedEngineAndItsLastCode) {
    TempTree t;
    auto bad = t.configuration();
    bad.tree.home.clear();
    // A failing configuration makes userDefaults return null and records code 1; a good one yields
    // a single instance returned by every later call and resets the code to 0.
    TRVFileAccessUserDefaults::configure(bad);
    {
        LogCapture quiet;
        EXPECT_EQ(TRVFileAccessUserDefaults::userDefaults(), nullptr);
    }
    EXPECT_EQ(TRVFileAccessUserDefaults::lastObjectCreationError(), 1u);

    TRVFileAccessUserDefaults::configure(t.configuration());
    auto* shared = TRVFileAccessUserDefaults::userDefaults();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(TRVFileAccessUserDefaults::userDefaults(), shared);
    EXPECT_EQ(TRVFileAccessUserDefaults::lastObjectCreationError(), 0u);
    TRVFileAccessUserDefaults::releaseShared();
}

// Pending changes are written when the terminate notification is posted and again when the engine
// is destroyed, and destruction also removes its observers from the center.
TEST(EngineCreation, PendingChangesAreWrittenAtTerminationAndRelease) {
    TempTree t;
    NotificationCenter center;
    auto c = t.configuration();
    c.notificationCenter = &center;
    auto e = TempTree::engine(c);
    e->setValue(PlistValue::integer(1), "a", "com.example.one", false, true);
    center.post(ApplicationWillTerminateNotification{});
    EXPECT_EQ(intOf(readPlist(t.userPrefs() / "com.example.one.plist"), "a"), 1);

    e->setValue(PlistValue::integer(2), "b", "com.example.two", false, true);
    e.reset();
    EXPECT_EQ(intOf(readPlist(t.userPrefs() / "com.example.two.plist"), "b"), 2);
    EXPECT_EQ(center.observerCount(), 0u);
}
