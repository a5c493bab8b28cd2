/*
 * Exercises the file-backed defaults engine's per-domain cache against a temporary preference
 * tree. Each test builds files with the TempTree helpers and creates an engine. It then checks
 * what reads return, what setValue and removeValueForKey mark dirty, and what synchronize or
 * saveCacheEntryIfNecessary leaves on disk. Scope flags follow the log text's order, any user then
 * any host: (false, true) is the user file, (false, false) the ByHost file and (true, false) the
 * system file. Cache slot [1] holds the user file's entry and slot [0] the ByHost one, while
 * writers and authorised writes are swapped through the Configuration or a subclass to force
 * failures.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "EngineTestSupport.h"
#include "platform/Log.h"

using namespace orv;
using namespace orv::test;

namespace {

// The one domain most tests work on; the fixture's three file paths are all derived from it.
const std::string D = "com.example.editor";

// True when the file starts with the binary property list header; rfind with position 0 only
// checks the prefix.
bool isBinaryPlist(const fs::path& p) { return readBytes(p).rfind("bplist00", 0) == 0; }

// Counts every directory entry, hidden ones included, so a temporary file left beside a saved
// plist raises the count.
std::size_t filesIn(const fs::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++n;
    return n;
}

// Sets both access and modification time; AT_SYMLINK_NOFOLLOW changes a link itself rather than
// its target, which the symlink test relies on.
void setModificationTime(const fs::path& p, const struct timespec& when) {
    struct timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Uses stat, so links are followed and the target's time is returned; if stat fails, the
// zero-initialised struct gives a zero time.
struct timespec modificationTime(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mtim;
}

// Each test gets a fresh temporary tree; t must stay declared first because the three path members
// read it during their initialisation.
class Cache : public ::testing::Test {
protected:
    TempTree t;
    fs::path userFile = t.userPrefs() / (D + ".plist");
    fs::path hostFile = t.byHost() / (D + "." + std::string(kHost) + ".plist");
    fs::path systemFile = t.systemPrefs() / (D + ".plist");
};

}  // namespace

TEST_F(Cache, DomainWithoutFilesThenFirstValueCreatesABinaryFile) {
    auto e = t.engine();
    auto values = e->persistentNonGlobalDomainValuesInSearchPathOrderForDomain(D);
    // A domain with no files still yields one empty slot per scope, three in search path order.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_FALSE(values[0] || values[1] || values[2]);
    // Even a lookup that finds nothing registers the domain in the cache and a second call reuses
    // it, while an empty domain name yields no slots at all.
    ASSERT_EQ(e->cacheByDomain().count(D), 1u);
    EXPECT_EQ(e->persistentNonGlobalDomainValuesInSearchPathOrderForDomain(D).size(), 3u);
    EXPECT_TRUE(e->persistentNonGlobalDomainValuesInSearchPathOrderForDomain("").empty());

    e->setValue(PlistValue::string("Menlo"), "FontName", D, false, true);
    // A reference into the cache entry is kept so the checks after synchronize see the same object
    // change.
    const auto& entry = *e->cacheByDomain().at(D)[1];
    EXPECT_TRUE(entry.dirty);
    ASSERT_TRUE(entry.values);
    EXPECT_FALSE(fs::exists(userFile));  // only in memory until synchronised

    EXPECT_TRUE(e->synchronize());
    EXPECT_TRUE(isBinaryPlist(userFile));
    EXPECT_FALSE(entry.dirty);
    struct stat st {};
    ::stat(userFile.c_str(), &st);
    // The entry's time stamp is the file's modification time in nanoseconds: seconds times
    // 1000000000 plus the nanosecond part, so 5 s and 7 ns give 5000000007.
    EXPECT_EQ(entry.timeStamp, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
    auto onDisk = readPlist(userFile);
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->objectForKey("FontName")->stringValue(), "Menlo");
    EXPECT_EQ(filesIn(t.userPrefs()), 2u);  // the file and ByHost: no temporary left
}

// Deleting ByHost before the engine starts shows that saving a host-scoped value creates the
// folder rather than failing.
TEST_F(Cache, MissingByHostFolderIsMadeForTheFirstHostValue) {
    fs::remove_all(t.byHost());
    auto e = t.engine();
    e->setValue(PlistValue::integer(1), "V", D, false, false);
    ASSERT_TRUE(e->synchronize());
    EXPECT_EQ(intOf(readPlist(hostFile), "V"), 1);
}

// One file per scope with a different Size each, plus a ByHost file under another host's name, so
// each read shows which file it came from.
TEST_F(Cache, ReadsEachScopeFromItsFileAndIgnoresOtherComputers) {
    writePlist(hostFile, dict({{"Size", PlistValue::integer(15)}}));
    writePlist(t.byHost() / (D + "." + std::string(kOtherHost) + ".plist"), dict({{"Size", PlistValue::integer(11)}}));
    writePlist(userFile, dict({{"Size", PlistValue::integer(13)}, {"Name", PlistValue::string("u")}}),
               TRVPropertyListFormat::Binary);
    writePlist(systemFile, dict({{"Size", PlistValue::integer(12)}}));
    auto e = t.engine();
    // The host scope gives 15 from this computer's ByHost file, never 11 from the other host's
    // file.
    EXPECT_EQ(intOf(e->allValuesOfDomain(D, false, false), "Size"), 15);
    EXPECT_EQ(intOf(e->allValuesOfDomain(D, false, true), "Size"), 13);
    EXPECT_EQ(intOf(e->allValuesOfDomain(D, true, false), "Size"), 12);
    // Any user together with any host is no readable scope, and an empty domain name reads
    // nothing.
    EXPECT_FALSE(e->allValuesOfDomain(D, true, true));
    EXPECT_FALSE(e->allValuesOfDomain("", false, true));
    EXPECT_EQ(e->valueForKey("Name", D, false, true)->stringValue(), "u");
    EXPECT_FALSE(e->valueForKey("Name", D, false, false));
    EXPECT_FALSE(e->valueForKey("", D, false, true));
    // persistentDomainForName returns the user file's values, 13, not the host file's 15.
    EXPECT_EQ(intOf(e->persistentDomainForName(D), "Size"), 13);

    // A copy: changing it leaves the cache alone.
    auto copy = e->allValuesOfDomain(D, false, true);
    copy->setObject(PlistValue::integer(99), "Size");
    EXPECT_EQ(intOf(e->allValuesOfDomain(D, false, true), "Size"), 13);
}

// An empty file, unparseable text, a plist whose root is an array, and a binary header with a
// cut-off body must all read as absent.
TEST_F(Cache, BadFilesReadAsNoValues) {
    const std::vector<std::string> contents = {
        "",
        "junk {",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>",
        "bplist00 truncated",
    };
    for (const auto& bytes : contents) {
        writeBytes(userFile, bytes);
        // A new engine for each content, so every read starts from an empty cache.
        auto e = t.engine();
        EXPECT_FALSE(e->allValuesOfDomain(D, false, true)) << bytes;
        EXPECT_FALSE(e->persistentDomainForName(D));
    }
    fs::remove(userFile);
    fs::create_directories(userFile);  // a folder by the file's name
    // A directory sitting at the file's path also reads as no values.
    EXPECT_FALSE(t.engine()->allValuesOfDomain(D, false, true));
}

// A domain with a container folder is read from and written to that container, ignoring the
// same-named file in the user folder; host values land in the container's own ByHost folder.
TEST_F(Cache, ProtectedDomainLivesInItsContainer) {
    const std::string boxed = "com.example.boxed";
    writePlist(t.container(boxed) / (boxed + ".plist"), dict({{"Where", PlistValue::string("container")}}));
    writePlist(t.userPrefs() / (boxed + ".plist"), dict({{"Where", PlistValue::string("outside")}}));
    auto e = t.engine();
    EXPECT_EQ(e->valueForKey("Where", boxed, false, true)->stringValue(), "container");
    e->setValue(PlistValue::integer(1), "New", boxed, false, false);
    ASSERT_TRUE(e->synchronize());
    EXPECT_EQ(intOf(readPlist(t.container(boxed) / "ByHost" / (boxed + "." + std::string(kHost) + ".plist")), "New"),
              1);
}

TEST_F(Cache, RemovingTheLastKeyDeletesTheFile) {
    writePlist(userFile, dict({{"Only", PlistValue::integer(1)}}));
    auto e = t.engine();
    // Removing the only key empties the entry and marks it dirty, and saving then deletes the file
    // instead of writing an empty dictionary.
    e->removeValueForKey("Only", D, false, true);
    EXPECT_TRUE(e->cacheByDomain().at(D)[1]->dirty);
    EXPECT_TRUE(e->synchronizeDomain(D, false, true));
    EXPECT_FALSE(fs::exists(userFile));

    // An entry without values whose file is already gone saves fine.
    e->removeValueForKey("Absent", D, false, true);
    EXPECT_TRUE(e->cacheByDomain().at(D)[1]->dirty);  // dirty even when the key was not there
    EXPECT_TRUE(e->synchronize());
    EXPECT_FALSE(e->cacheByDomain().at(D)[1]->dirty);
}

// The link is relative, resolved from the user preferences folder two levels up to home; saving
// must write through it, keep the link and leave no temporary beside the target.
TEST_F(Cache, SymbolicLinkIsWrittenAtItsTargetAndKept) {
    const fs::path target = t.home() / "Dotfiles" / (D + ".plist");
    writePlist(target, dict({{"A", PlistValue::integer(1)}}));
    fs::create_symlink("../../Dotfiles/" + D + ".plist", userFile);

    auto e = t.engine();
    EXPECT_EQ(intOf(e->allValuesOfDomain(D, false, true), "A"), 1);
    // The entry carries the target's date, not the link's.
    setModificationTime(userFile, {2000000000, 0});  // the link itself
    e->setValue(PlistValue::integer(2), "A", D, false, true);
    ASSERT_TRUE(e->synchronize());
    EXPECT_TRUE(fs::is_symlink(userFile));
    EXPECT_EQ(fs::read_symlink(userFile), fs::path("../../Dotfiles/" + D + ".plist"));
    EXPECT_TRUE(isBinaryPlist(target));
    EXPECT_EQ(intOf(readPlist(target), "A"), 2);
    auto mt = modificationTime(target);
    EXPECT_EQ(e->cacheByDomain().at(D)[1]->timeStamp, static_cast<std::int64_t>(mt.tv_sec) * 1000000000 + mt.tv_nsec);
    // Exactly one file in the target's folder means the temporary used for the atomic write was
    // removed.
    EXPECT_EQ(filesIn(t.home() / "Dotfiles"), 1u);

    // Removing the last key deletes the target; the link stays, dangling, for the next write.
    e->removeValueForKey("A", D, false, true);
    ASSERT_TRUE(e->synchronize());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(userFile));
    // Writing again through the dangling link recreates the target and leaves the link in place.
    e->setValue(PlistValue::integer(3), "B", D, false, true);
    ASSERT_TRUE(e->synchronize());
    EXPECT_EQ(intOf(readPlist(target), "B"), 3);
    EXPECT_TRUE(fs::is_symlink(userFile));
}

// The entry is held as a shared pointer so it can be handed straight to userDefaultsValuesFromURL,
// which decides from the file's date and inode whether to read again.
TEST_F(Cache, TimeStampRuleDecidesWhetherAFileIsReadAgain) {
    writePlist(userFile, dict({{"V", PlistValue::integer(1)}}));
    auto e = t.engine();
    EXPECT_EQ(intOf(e->allValuesOfDomain(D, false, true), "V"), 1);
    auto entry = e->cacheByDomain().at(D)[1];

    // Another program rewrites the file in place with the same date: no re-read.
    const auto stamp = modificationTime(userFile);
    {
        // Truncating and rewriting keeps the inode, and restoring the old time makes the file look
        // unchanged, so the cached value 1 is returned.
        int fd = ::open(userFile.c_str(), O_WRONLY | O_TRUNC);
        auto bytes = *TRVPropertyListSerialization::dataWithPropertyList(
            PlistValue::dictionary(dict({{"V", PlistValue::integer(2)}})), TRVPropertyListFormat::XML);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        setModificationTime(userFile, stamp);
    }
    EXPECT_EQ(intOf(e->userDefaultsValuesFromURL(userFile, entry.get()), "V"), 1);
    // Reads through the value operations never look at the files again.
    setModificationTime(userFile, {stamp.tv_sec + 10, 0});
    EXPECT_EQ(intOf(e->allValuesOfDomain(D, false, true), "V"), 1);
    // A refresh with a new date reads the file; a change not yet saved stays on top of it.
    e->setValue(PlistValue::integer(7), "Pending", D, false, true);
    // With the date now 10 seconds newer the refresh reads V as 2, yet the unsaved Pending value
    // is merged on top and the entry stays dirty.
    EXPECT_EQ(intOf(e->userDefaultsValuesFromURL(userFile, entry.get()), "V"), 2);
    EXPECT_TRUE(entry->dirty);
    EXPECT_EQ(intOf(entry->values, "Pending"), 7);
    ASSERT_TRUE(e->synchronize());
    EXPECT_EQ(intOf(readPlist(userFile), "Pending"), 7);
    EXPECT_FALSE(entry->dirty);

    // A replacement within the same clock tick keeps the date but not the inode.
    const auto now = modificationTime(userFile);
    // writePlist replaces the file, giving it a new inode; with the old time restored only the
    // inode differs, and that is enough to read V as 3.
    writePlist(userFile, dict({{"V", PlistValue::integer(3)}}));
    setModificationTime(userFile, now);
    EXPECT_EQ(intOf(e->userDefaultsValuesFromURL(userFile, entry.get()), "V"), 3);

    // A removed file leaves the entry without values; reading without entry remembers nothing.
    fs::remove(userFile);
    EXPECT_FALSE(e->userDefaultsValuesFromURL(userFile, entry.get()));
    EXPECT_FALSE(entry->values);
    writePlist(userFile, dict({{"V", PlistValue::integer(4)}}));
    // With nullptr the file is read as it is and nothing is stored, so the entry stays without
    // values.
    EXPECT_EQ(intOf(e->userDefaultsValuesFromURL(userFile, nullptr), "V"), 4);
    EXPECT_FALSE(entry->values);
    // A relative path gives no values.
    EXPECT_FALSE(e->userDefaultsValuesFromURL("relative.plist", entry.get()));
}

// LogCapture collects the engine's messages while it is alive, so each refused call can be checked
// against its log line.
TEST_F(Cache, BadInputChangesNothingAndLogsWhy) {
    auto e = t.engine();
    LogCapture log;
    // A UID value is refused, and the message names its class.
    e->setValue(PlistValue::uid(1), "K", D, false, true);
    EXPECT_EQ(log.texts().back(),
              "TRVFileAccessUserDefaults: cannot set value of class UID for key 'K' in domain '" + D + "'!");
    EXPECT_EQ(log.lines().back().level, LogLevel::Default);
    e->setValue(PlistValue::integer(1), "K", D, true, true);
    EXPECT_EQ(log.texts().back(), "TRVFileAccessUserDefaults: cannot set user defaults value with key 'K' in domain '" +
                                      D + "' for the selected persistent scope 'any user: 1, any host: 1'.");
    e->setValue(PlistValue::integer(1), "", D, false, true);
    e->setValue(PlistValue::integer(1), "K", "", false, true);
    // The empty key and the empty domain are refused too, one log line each, making four in total.
    EXPECT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(e->cacheByDomain().count(D), 0u);  // refused before the cache was built

    log.clear();
    // These refusals log nothing: removal in the any-user any-host scope, an empty key, a nullopt
    // domain, and a reset of an empty domain.
    e->removeValueForKey("K", D, true, true);
    e->removeValueForKey("", D, false, true);
    e->setPersistentDomain(std::nullopt, D);
    e->resetUnsynchronizedChangesForDomain("");
    EXPECT_TRUE(log.lines().empty());
    // Synchronising an empty domain fails, while a domain that was never read succeeds without
    // gaining a cache entry.
    EXPECT_FALSE(e->synchronizeDomain("", false, true));
    EXPECT_TRUE(e->synchronizeDomain("never.read", false, true));
    EXPECT_EQ(e->cacheByDomain().count("never.read"), 0u);
    e->persistentNonGlobalDomainValuesInSearchPathOrderForDomain(D);
    // Once the domain is cached, synchronising the invalid any-user any-host scope fails and
    // writes no file.
    EXPECT_FALSE(e->synchronizeDomain(D, true, true));
    EXPECT_FALSE(fs::exists(userFile));
}

// Values go into and come out of the cache as copies, so neither side's array is shared with the
// stored one.
TEST_F(Cache, StoredValuesAreDetachedFromTheCaller) {
    auto e = t.engine();
    auto list = std::make_shared<PlistArray>(PlistArray{PlistValue::integer(1)});
    e->setValue(PlistValue::array(list), "L", D, false, true);
    // Growing the caller's array after setValue leaves the stored array at size 1.
    list->push_back(PlistValue::integer(2));
    EXPECT_EQ(e->valueForKey("L", D, false, true)->arrayValue()->size(), 1u);
    auto got = e->valueForKey("L", D, false, true);
    // Growing a returned array also leaves the stored array at size 1.
    got->arrayValue()->push_back(PlistValue::integer(3));
    EXPECT_EQ(e->valueForKey("L", D, false, true)->arrayValue()->size(), 1u);
}

// setPersistentDomain replaces the user file's whole contents, so Old is gone even before the
// save.
TEST_F(Cache, PersistentDomainReplaceAndRemove) {
    writePlist(userFile, dict({{"Old", PlistValue::integer(1)}}));
    writePlist(hostFile, dict({{"Host", PlistValue::integer(1)}}));
    auto e = t.engine();
    e->setPersistentDomain(dict({{"New", PlistValue::integer(2)}}), D);
    EXPECT_FALSE(e->valueForKey("Old", D, false, true));
    ASSERT_TRUE(e->synchronize());
    EXPECT_EQ(intOf(readPlist(userFile), "New"), 2);
    EXPECT_EQ(intOf(readPlist(userFile), "Old"), -999999);

    // An empty dictionary removes the user's file and drops the whole cache, pending changes too.
    e->setValue(PlistValue::integer(5), "Pending", D, false, false);
    e->setPersistentDomain(PlistDictionary(), D);
    EXPECT_FALSE(fs::exists(userFile));
    EXPECT_EQ(e->cacheByDomain().count(D), 0u);
    EXPECT_EQ(intOf(e->allValuesOfDomain(D, false, false), "Pending"), -999999);
    // The host file stays; only the user file is removed.
    EXPECT_TRUE(fs::exists(hostFile));

    // A linked domain file: the link goes, the target stays.
    const fs::path target = t.home() / "kept.plist";
    writePlist(target, dict({{"A", PlistValue::integer(1)}}));
    // An absolute link this time; the check uses symlink_status because exists would follow the
    // link to the target.
    fs::create_symlink(target, userFile);
    e->removePersistentDomainForName(D);
    EXPECT_FALSE(fs::exists(fs::symlink_status(userFile)));
    EXPECT_TRUE(fs::exists(target));

    // A reset with nothing pending does no harm, and a reset after setValue discards Lost, so
    // synchronize succeeds without creating the user file.
    e->resetUnsynchronizedChangesForDomain(D);
    e->setValue(PlistValue::integer(1), "Lost", D, false, true);
    e->resetUnsynchronizedChangesForDomain(D);
    EXPECT_TRUE(e->synchronize());
    EXPECT_FALSE(fs::exists(userFile));
}

TEST_F(Cache, FailedRenameLeavesTheOldFileIntact) {
    writePlist(userFile, dict({{"V", PlistValue::integer(1)}}), TRVPropertyListFormat::Binary);
    const std::string before = readBytes(userFile);
    auto c = t.configuration();
    // Written and flushed, then the process stops before the rename: the temporary is left.
    c.writeFile = [](const fs::path& p, std::string_view bytes) {
        writeBytes(p.parent_path() / ("." + p.filename().string() + ".crash1"), std::string(bytes));
        return FileResult{false, EIO, p.string() + ": crashed", {}};
    };
    auto e = TempTree::engine(c);
    e->setValue(PlistValue::integer(2), "V", D, false, true);
    EXPECT_FALSE(e->synchronize());
    // The file's bytes are unchanged, while the cache keeps the new value 2 and stays dirty for a
    // later retry.
    EXPECT_EQ(readBytes(userFile), before);
    EXPECT_TRUE(e->cacheByDomain().at(D)[1]->dirty);
    EXPECT_EQ(intOf(e->allValuesOfDomain(D, false, true), "V"), 2);
    // The leftover is no domain of its own.
    EXPECT_EQ(e->persistentDomainNames(), std::vector<std::string>{D});

    // The real writer leaves nothing behind when its rename fails (a folder in the way).
    fs::remove(userFile);
    // A non-empty folder at the file's path makes the real writer's rename fail.
    fs::create_directories(userFile / "blocker");
    auto real = t.engine();
    // A folder by the file's name is a file that cannot be read: kept unless the user insists.
    ASSERT_TRUE(real->cacheEntryForDomain(D, false, true)->readFailure);
    // Without this call the unreadable path is kept; with it the save goes ahead and fails at the
    // rename.
    real->allowReplacingUnreadableFile(D, false, true);
    real->setValue(PlistValue::integer(3), "V", D, false, true);
    TRVError error;
    // The failure is reported in the Cocoa error domain and the blocking folder is left as it was.
    EXPECT_FALSE(real->saveCacheEntryIfNecessary(real->cacheByDomain().at(D)[1], &error));
    EXPECT_EQ(error.domain, kCocoaErrorDomain);
    EXPECT_TRUE(fs::is_directory(userFile / "blocker"));
}

namespace {

// An engine whose authorised write can be switched on, with a writer that refuses permission.
class AuthorisingEngine : public TRVFileAccessUserDefaults {
public:
    // Builds through the inherited constructor, which is private here, and runs setUp with a code
    // starting at 99, expecting success.
    static std::unique_ptr<AuthorisingEngine> make(Configuration c) {
        std::unique_ptr<AuthorisingEngine> e(new AuthorisingEngine(std::move(c)));
        std::uint64_t code = 99;
        EXPECT_TRUE(e->setUp(&code));
        return e;
    }
    // Lets a test switch off the authorised write offer, as the last lines of the refused-write
    // test do.
    bool isSupportingAuthenticatedWrites() const override { return supported; }
    // Counts each call; with grant off it returns error 105, otherwise it marks the entry clean
    // and sets time stamp 42 so the test can tell this path ran.
    std::optional<TRVError> saveByAuthenticatedWritePersistentValuesForCacheEntry(
        PreferenceCacheEntry& entry) override {
        ++attempts;
        if (!grant)
            return TRVError{"com.veltran.errordomain.orvendal", 105, {}};
        entry.dirty = false;
        entry.timeStamp = 42;
        return std::nullopt;
    }
    bool supported = true;
    bool grant = false;
    int attempts = 0;

private:
    using TRVFileAccessUserDefaults::TRVFileAccessUserDefaults;
};

}  // namespace

TEST_F(Cache, RefusedWriteIsRecognisableAndStaysDirty) {
    auto c = t.configuration();
    // Refuses only the user file with EACCES and writes every other path atomically.
    c.writeFile = [this](const fs::path& p, std::string_view bytes) -> FileResult {
        if (p == userFile)
            return {false, EACCES, p.string() + ": Permission denied", {}};
        return writeFileAtomically(p, bytes);
    };

    // The plain write alone: an engine without authorised writes.
    auto withoutAuthorisation = c;
    // Reporting a sandbox leaves only the plain write, with no authorised write.
    withoutAuthorisation.isRunningInSandbox = [] { return true; };
    auto plain = TempTree::engine(withoutAuthorisation);
    plain->setValue(PlistValue::integer(1), "V", D, false, true);
    TRVError error;
    EXPECT_FALSE(plain->saveCacheEntryIfNecessary(plain->cacheByDomain().at(D)[1], &error));
    EXPECT_EQ(error.domain, kCocoaErrorDomain);
    EXPECT_EQ(error.code, kFileWriteNoPermissionError);
    EXPECT_EQ(error.userInfoValue(kFilePathKey), userFile.string());

    // One failing and one succeeding entry: the good one is written, the result is false.
    plain->setValue(PlistValue::integer(1), "W", D, false, false);
    // synchronize still saves the host entry in slot [0] but returns false because the user entry
    // was denied.
    EXPECT_FALSE(plain->synchronize());
    EXPECT_TRUE(fs::exists(hostFile));
    EXPECT_FALSE(fs::exists(userFile));
    EXPECT_TRUE(plain->cacheByDomain().at(D)[1]->dirty);
    EXPECT_FALSE(plain->cacheByDomain().at(D)[0]->dirty);

    // With authorised writes supported, each save that meets a permission error makes one
    // authorised attempt.
    auto e = AuthorisingEngine::make(c);
    e->setValue(PlistValue::integer(1), "V", D, false, true);
    EXPECT_FALSE(e->synchronize());
    EXPECT_EQ(e->attempts, 1);
    TRVError replaced;
    EXPECT_FALSE(e->saveCacheEntryIfNecessary(e->cacheByDomain().at(D)[1], &replaced));
    EXPECT_EQ(replaced.code, 105);  // the authorised write's error replaces the first
    EXPECT_EQ(e->attempts, 2);      // and the next synchronisation tries again
    e->grant = true;
    EXPECT_TRUE(e->synchronize());
    EXPECT_FALSE(e->cacheByDomain().at(D)[1]->dirty);
    EXPECT_EQ(e->cacheByDomain().at(D)[1]->timeStamp, 42);

    // Other failures are no reason for an authorised write.
    auto c2 = t.configuration();
    // ENOSPC maps to the out-of-space code and never leads to an authorised write.
    c2.writeFile = [](const fs::path& p, std::string_view) { return FileResult{false, ENOSPC, p.string(), {}}; };
    auto full = AuthorisingEngine::make(c2);
    full->setValue(PlistValue::integer(1), "V", D, false, true);
    EXPECT_FALSE(full->saveCacheEntryIfNecessary(full->cacheByDomain().at(D)[1], &error));
    EXPECT_EQ(error.code, kFileWriteOutOfSpaceError);
    EXPECT_EQ(full->attempts, 0);
    full->supported = false;
    e->supported = false;
}

// Runs the engine in a child process as an unprivileged user, so the permission error comes from
// the file system itself rather than from an injected writer.
TEST_F(Cache, RefusedWriteAsAnUnprivilegedUser) {
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root and setpriv to drop privileges";
    // A folder only root may write: the same engine run as nobody gets the permission error.
    writePlist(userFile, dict({{"V", PlistValue::integer(1)}}));
    // Root and each folder down to userPrefs become writable by the owner only but readable and
    // searchable by others, so the child can read the file but cannot replace it.
    fs::permissions(t.root(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    for (fs::path p = t.userPrefs(); p != t.root(); p = p.parent_path())
        fs::permissions(p, fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    EXPECT_EQ(exitStatusAsNobody([&] {
                  auto c = t.configuration();
                  c.isRunningInSandbox = [] { return true; };  // the plain write alone
                  auto e = TempTree::engine(c);
                  e->setValue(PlistValue::integer(2), "V", D, false, true);
                  TRVError error;
                  bool saved = e->saveCacheEntryIfNecessary(e->cacheByDomain().at(D)[1], &error);
                  bool dirty = e->cacheByDomain().at(D)[1]->dirty;
                  // The reset drops the unsaved change, so the child's engine has nothing left to
                  // write when it is destroyed.
                  e->resetUnsynchronizedChangesForDomain(D);
                  // The child exits with 0 only if the save failed with the permission code and
                  // the entry stayed dirty.
                  return !saved && error.code == kFileWriteNoPermissionError && dirty ? 0 : 1;
              }),
              0);
    // The file still holds the original value 1.
    EXPECT_EQ(intOf(readPlist(userFile), "V"), 1);
}

// Reads with a group name go straight to that group's preferences folder and bypass the cache, so
// no entry for d exists afterwards; an empty group reads nothing.
TEST_F(Cache, GroupContainerValuesAreReadDirectly) {
    const fs::path group = t.home() / "Library" / "Group Containers" / "group.x" / "Library" / "Preferences";
    writePlist(group / "d.plist", dict({{"A", PlistValue::integer(1)}}));
    writeBytes(group / "bad.plist", "junk");
    auto e = t.engine();
    EXPECT_EQ(intOf(e->allValuesOfDomain("d", "group.x"), "A"), 1);
    EXPECT_FALSE(e->allValuesOfDomain("bad", "group.x"));
    EXPECT_FALSE(e->allValuesOfDomain("missing", "group.x"));
    EXPECT_FALSE(e->allValuesOfDomain("d", ""));
    EXPECT_EQ(e->cacheByDomain().count("d"), 0u);
}

// The convenience accessors work on the application's own domain and fall back to the global
// domain for keys it lacks.
TEST_F(Cache, AccessorsOfTheApplicationsOwnDomain) {
    writePlist(t.userPrefs() / ".GlobalPreferences.plist",
               dict({{"AppleLocale", PlistValue::string("en_GB")}, {"Shared", PlistValue::integer(1)}}));
    writePlist(t.userPrefs() / "com.veltran.app.orvendal.plist", dict({{"Shared", PlistValue::integer(2)}}));
    auto e = t.engine();
    EXPECT_EQ(*e->stringForKey("AppleLocale"), "en_GB");  // from the global domain
    EXPECT_EQ(e->integerForKey("Shared"), 2);             // the application's own file wins
    EXPECT_FALSE(e->objectForKey(""));

    e->setBool(true, "B");
    e->setInteger(-5, "I");
    e->setDouble(2.75, "R");
    e->setFloat(0.5f, "F");
    e->setObject(PlistValue::array({PlistValue::string("x")}), "A");
    e->setObject(PlistValue::data({1}), "Data");
    e->setObject(PlistValue::dictionary(dict({{"k", PlistValue::string("v")}})), "Dict");
    EXPECT_TRUE(e->boolForKey("B"));
    EXPECT_EQ(e->integerForKey("I"), -5);
    // Reading a real as an integer truncates 2.75 to 2.
    EXPECT_EQ(e->integerForKey("R"), 2);
    EXPECT_DOUBLE_EQ(e->doubleForKey("R"), 2.75);
    EXPECT_FLOAT_EQ(e->floatForKey("F"), 0.5f);
    EXPECT_TRUE(e->arrayForKey("A"));
    EXPECT_FALSE(e->arrayForKey("Data"));
    EXPECT_TRUE(e->dataForKey("Data"));
    EXPECT_TRUE(e->dictionaryForKey("Dict"));
    EXPECT_FALSE(e->stringForKey("I"));
    EXPECT_FALSE(e->boolForKey("AppleLocale"));  // text is no number
    // A missing key reads as 0.
    EXPECT_EQ(e->integerForKey("Missing"), 0);
    e->removeObjectForKey("B");
    EXPECT_FALSE(e->boolForKey("B"));
    EXPECT_FALSE(fs::exists(t.userPrefs() / "com.veltran.app.orvendal.plist") &&
                 intOf(readPlist(t.userPrefs() / "com.veltran.app.orvendal.plist"), "I") ==
                     -5);  // not synchronised yet
    ASSERT_TRUE(e->synchronize());
    EXPECT_EQ(intOf(readPlist(t.userPrefs() / "com.veltran.app.orvendal.plist"), "I"), -5);
}
