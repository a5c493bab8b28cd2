// Files the engine cannot read, links that lead where they should not, writers that race: what
// exists is never destroyed unseen, nothing blocks, and nothing is written outside the tree.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "EngineTestSupport.h"
#include "engine/FilePreferencesService.h"
#include "platform/Log.h"

using namespace orv;
using namespace orv::test;

namespace {

const std::string D = "com.example.notes";

bool isFifo(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

class HostileFiles : public ::testing::Test {
protected:
    TempTree t;
    fs::path userFile = t.userPrefs() / (D + ".plist");

    // The engine of a tree that is another system's disk.
    std::unique_ptr<TRVFileAccessUserDefaults> confinedEngine() const {
        auto c = t.configuration();
        c.tree.confinesLinks = true;
        return TempTree::engine(c);
    }
};

struct UnreadableCase {
    const char* name;
    std::function<void(const fs::path& file, const fs::path& root)> make;
    const char* reason;  // the start of the reason the engine gives
};

}  // namespace

TEST_F(HostileFiles, AFileThatCannotBeReadIsReportedAndNeverReplacedUnasked) {
    const std::vector<UnreadableCase> cases = {
        {"garbage", [](const fs::path& f, const fs::path&) { writeBytes(f, "junk {"); }, "not a property list: "},
        {"array",
         [](const fs::path& f, const fs::path&) {
             writeBytes(f, "<plist version=\"1.0\"><array><string>a</string></array></plist>");
         },
         "its property list is no dictionary"},
        {"fifo", [](const fs::path& f, const fs::path&) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); },
         "not a regular file"},
        {"link to a device", [](const fs::path& f, const fs::path&) { fs::create_symlink("/dev/zero", f); },
         "not a regular file"},
        {"sparse, beyond the cap",
         [](const fs::path& f, const fs::path&) {
             writeBytes(f, "bplist00");
             fs::resize_file(f, kPropertyListReadCap + 1);
         },
         "larger than 256 MB"},
        {"folder", [](const fs::path& f, const fs::path&) { fs::create_directories(f / "x"); }, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(userFile, ec);
        c.make(userFile, t.root());
        struct stat before {};
        ASSERT_EQ(::lstat(userFile.c_str(), &before), 0);

        auto e = t.engine();
        EXPECT_FALSE(e->allValuesOfDomain(D, false, true));
        auto entry = e->cacheEntryForDomain(D, false, true);
        ASSERT_TRUE(entry->readFailure);
        EXPECT_EQ(entry->readFailure->rfind(c.reason, 0), 0u) << *entry->readFailure;

        LogCapture log;
        e->setValue(PlistValue::string("v"), "NewKey", D, false, true);
        e->removeValueForKey("Old", D, false, true);
        e->removePersistentDomainForName(D);
        ASSERT_EQ(log.lines().size(), 3u);
        EXPECT_NE(log.texts()[0].find(userFile.string() + " could not be read ("), std::string::npos) << log.texts()[0];
        EXPECT_FALSE(entry->dirty);
        EXPECT_TRUE(e->synchronize());  // nothing to write

        // A save that finds the file unreadable (it became so after the read) refuses too.
        entry->dirty = true;
        entry->readFailure.reset();
        entry->values = dict({{"NewKey", PlistValue::string("v")}});
        TRVError error;
        EXPECT_FALSE(e->saveCacheEntryIfNecessary(entry, &error));
        EXPECT_NE(error.description().find("could not be read"), std::string::npos) << error.description();

        struct stat after {};
        ASSERT_EQ(::lstat(userFile.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

TEST_F(HostileFiles, ReplacingAnUnreadableFileIsTheUsersChoiceAndOnlyEverReplacesRegularFiles) {
    writeBytes(userFile, "junk {");
    auto e = t.engine();
    e->allowReplacingUnreadableFile(D, false, true);
    e->setValue(PlistValue::string("v"), "NewKey", D, false, true);
    ASSERT_TRUE(e->synchronize());
    EXPECT_EQ(readPlist(userFile)->count(), 1u);
    EXPECT_FALSE(e->cacheEntryForDomain(D, false, true)->readFailure);

    // Through a link to a FIFO (a device would do the same): the FIFO stays a FIFO.
    const fs::path fifo = t.root() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::remove(userFile);
    fs::create_symlink(fifo, userFile);
    auto f = t.engine();
    f->allowReplacingUnreadableFile(D, false, true);
    f->setValue(PlistValue::string("v"), "NewKey", D, false, true);
    TRVError error;
    EXPECT_FALSE(f->saveCacheEntryIfNecessary(f->cacheEntryForDomain(D, false, true), &error));
    EXPECT_NE(error.description().find("not a regular file"), std::string::npos) << error.description();
    EXPECT_TRUE(isFifo(fifo));
    EXPECT_TRUE(fs::is_symlink(userFile));
}

TEST_F(HostileFiles, AFifoByTheGlobalDomainsNameBlocksNothing) {
    const fs::path global = t.userPrefs() / ".GlobalPreferences.plist";
    ASSERT_EQ(::mkfifo(global.c_str(), 0644), 0);
    writePlist(userFile, dict({{"A", PlistValue::integer(1)}}));
    auto e = t.engine();  // reads the global domain on creation
    ASSERT_TRUE(e);
    EXPECT_EQ(intOf(e->allValuesOfDomain(D, false, true), "A"), 1);
    EXPECT_EQ(e->persistentDomainNames(), std::vector<std::string>{D});  // the FIFO is no domain
}

TEST_F(HostileFiles, AnUnprivilegedUserCannotLoseAFileItMayWriteButNotRead) {
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root and setpriv to drop privileges";
    writePlist(userFile, dict({{"A", PlistValue::integer(1)}, {"B", PlistValue::integer(2)}}));
    const std::string before = readBytes(userFile);
    for (fs::path p = userFile; p != t.root().parent_path(); p = p.parent_path())
        ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    fs::permissions(userFile, fs::perms::owner_write);  // 0200
    EXPECT_EQ(exitStatusAsNobody([&] {
                  auto e = TempTree::engine(t.configuration());
                  auto entry = e->cacheEntryForDomain(D, false, true);
                  if (!entry->readFailure || *entry->readFailure != "Permission denied")
                      return 4;
                  e->setValue(PlistValue::string("v"), "NewKey", D, false, true);
                  return e->synchronize() && !entry->dirty ? 0 : 5;
              }),
              0);
    EXPECT_EQ(readBytes(userFile), before);
}

TEST_F(HostileFiles, LinksOfAnotherSystemsTreeResolveInsideIt) {
    // On the disk's own system /Users/jo/Shared/x.plist is inside the tree.
    const fs::path shared = t.root() / "Users" / "jo" / "Shared" / "notes.plist";
    writePlist(shared, dict({{"Shared", PlistValue::integer(7)}}));
    fs::create_symlink("/Users/jo/Shared/notes.plist", userFile);
    auto e = confinedEngine();
    EXPECT_EQ(intOf(e->allValuesOfDomain(D, false, true), "Shared"), 7);
    EXPECT_EQ(e->effectiveDestinationURLForWriteOperationAtURL(userFile), shared);
    e->setValue(PlistValue::integer(8), "Shared", D, false, true);
    ASSERT_TRUE(e->synchronize());
    EXPECT_EQ(intOf(readPlist(shared), "Shared"), 8);
    EXPECT_TRUE(fs::is_symlink(userFile));

    // Climbing above the root stays at the root, as "/.." does there: the host's folder next to
    // the tree is never reached.
    const fs::path beside = t.root().parent_path() / (t.root().filename().string() + "-beside");
    fs::create_directories(beside);
    const fs::path besideFile = beside / "x.plist";
    writePlist(besideFile, dict({{"Beside", PlistValue::integer(1)}}));
    const std::string besideBytes = readBytes(besideFile);
    fs::remove(userFile);
    fs::create_symlink(fs::relative(besideFile, t.userPrefs()), userFile);
    auto f = confinedEngine();
    EXPECT_FALSE(f->allValuesOfDomain(D, false, true));
    EXPECT_EQ(f->effectiveDestinationURLForWriteOperationAtURL(userFile),
              t.root() / beside.filename() / "x.plist");
    f->setValue(PlistValue::integer(2), "Beside", D, false, true);
    EXPECT_FALSE(f->synchronize());  // no such folder in the tree
    EXPECT_EQ(readBytes(besideFile), besideBytes);

    // A home given apart from the system root: a link that climbs out of it leaves the tree.
    auto c = t.configuration();
    c.tree.confinesLinks = true;
    c.tree.home = beside / "home";
    const fs::path prefs = c.tree.home / "Library" / "Preferences";
    fs::create_directories(prefs);
    fs::create_symlink("../../../x.plist", prefs / (D + ".plist"));
    auto g = TempTree::engine(c);
    EXPECT_FALSE(g->allValuesOfDomain(D, false, true));
    EXPECT_EQ(*g->cacheEntryForDomain(D, false, true)->readFailure, "its symbolic link leads out of the tree");
    EXPECT_FALSE(g->effectiveDestinationURLForWriteOperationAtURL(prefs / (D + ".plist")));
    EXPECT_EQ(g->persistentDomainNames(), std::vector<std::string>{});
    g->allowReplacingUnreadableFile(D, false, true);
    g->setValue(PlistValue::integer(2), "Beside", D, false, true);
    TRVError error;
    EXPECT_FALSE(g->saveCacheEntryIfNecessary(g->cacheEntryForDomain(D, false, true), &error));
    EXPECT_NE(error.description().find("leads out of the tree"), std::string::npos) << error.description();
    EXPECT_EQ(readBytes(besideFile), besideBytes);
    fs::remove_all(beside);

    // This machine's own tree follows its links as the host does.
    fs::remove(userFile);
    fs::create_symlink(shared, userFile);
    EXPECT_EQ(intOf(t.engine()->allValuesOfDomain(D, false, true), "Shared"), 8);
}

TEST_F(HostileFiles, ASaveMergesOverWhatAnotherProcessWroteMeanwhile) {
    writePlist(userFile, dict({{"A", PlistValue::integer(1)}, {"Gone", PlistValue::integer(0)}}));
    auto mine = t.engine();
    mine->setValue(PlistValue::integer(2), "Mine", D, false, true);
    mine->removeValueForKey("Gone", D, false, true);
    // Another writer adds a key and changes one; both survive my save.
    writePlist(userFile, dict({{"A", PlistValue::integer(10)},
                               {"Gone", PlistValue::integer(0)},
                               {"Theirs", PlistValue::integer(3)}}));
    ASSERT_TRUE(mine->synchronize());
    auto values = readPlist(userFile);
    EXPECT_EQ(intOf(values, "A"), 10);
    EXPECT_EQ(intOf(values, "Mine"), 2);
    EXPECT_EQ(intOf(values, "Theirs"), 3);
    EXPECT_FALSE(values->objectForKey("Gone"));
    EXPECT_EQ(intOf(mine->allValuesOfDomain(D, false, true), "Theirs"), 3);

    // Replacing all values is meant to replace them.
    mine->setPersistentDomain(dict({{"Only", PlistValue::integer(1)}}), D);
    writePlist(userFile, dict({{"Theirs", PlistValue::integer(4)}}));
    ASSERT_TRUE(mine->synchronize());
    EXPECT_EQ(readPlist(userFile)->count(), 1u);
}

TEST_F(HostileFiles, WritersInTwoProcessesLoseNoUpdate) {
    constexpr int kPerWriter = 200;  // 400 keys from two processes, none may be lost
    ::fflush(nullptr);
    std::vector<pid_t> children;
    for (char writer : {'a', 'b'}) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool ok = true;
            for (int i = 0; i < kPerWriter; ++i) {
                auto e = TempTree::engine(t.configuration());
                e->setValue(PlistValue::integer(i), std::string(1, writer) + std::to_string(i), D, false, true);
                ok = e->synchronize() && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto values = readPlist(userFile);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->count(), 2u * kPerWriter);
}

TEST_F(HostileFiles, LeftoversOfKilledSavesGoWhenTheFolderIsNextWritten) {
    const fs::path old = t.userPrefs() / ("." + D + ".plist" + kTemporarySaveInfix + "Ab12Cd");
    const fs::path recent = t.userPrefs() / ("." + D + ".plist" + kTemporarySaveInfix + "Xy34Zw");
    const fs::path unrelated = t.userPrefs() / ".hidden.plist.backup";  // the user's, six letters too
    for (const auto& p : {old, recent, unrelated})
        writeBytes(p, "partial");
    struct timespec twoHoursAgo {};
    ::clock_gettime(CLOCK_REALTIME, &twoHoursAgo);
    twoHoursAgo.tv_sec -= 7200;
    struct timespec times[2] = {twoHoursAgo, twoHoursAgo};
    for (const auto& p : {old, unrelated})
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);

    auto e = t.engine();
    EXPECT_EQ(e->persistentDomainNames(), std::vector<std::string>{});
    e->setValue(PlistValue::integer(1), "K", D, false, true);
    ASSERT_TRUE(e->synchronize());
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(recent));  // may be a save in progress
    EXPECT_TRUE(fs::exists(unrelated));
}

TEST_F(HostileFiles, OnlyAPermissionRefusalAsksForAdministratorRights) {
    int writers = 0;
    auto c = t.configuration();
    c.writeFile = [](const fs::path& p, std::string_view) {
        return FileResult{false, EPERM, p.string() + ": Operation not permitted", "Operation not permitted"};
    };
    c.makePrivilegedFileWriter = [&writers]() -> std::unique_ptr<TRVPrivilegedFileWriter> {
        ++writers;
        return nullptr;
    };
    auto e = TempTree::engine(c);
    e->setValue(PlistValue::integer(1), "K", D, false, true);
    TRVError error;
    EXPECT_FALSE(e->saveCacheEntryIfNecessary(e->cacheEntryForDomain(D, false, true), &error));
    EXPECT_EQ(writers, 0);
    EXPECT_EQ(error.code, kFileWriteUnknownError);
    EXPECT_NE(error.description().find("Operation not permitted"), std::string::npos) << error.description();
}

TEST_F(HostileFiles, ThePreferencesServiceLeavesAnUnreadableFileAlone) {
    writeBytes(userFile, "junk {");
    auto e = t.engine();
    FilePreferencesService service(*e);
    const auto user = PreferencesCoordinates::forApplication(D, false, true);
    service.setMultiple(dict({{"K", PlistValue::integer(1)}}), {}, user);
    LogCapture log;
    EXPECT_FALSE(service.synchronize(user));
    EXPECT_EQ(readBytes(userFile), "junk {");
    ASSERT_FALSE(log.texts().empty());
    EXPECT_NE(log.texts().back().find("could not be read"), std::string::npos);
}
