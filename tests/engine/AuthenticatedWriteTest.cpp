#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "EngineTestSupport.h"
#include "platform/Log.h"
#include "platform/TRVPrivilegedFileWriter.h"

using namespace orv;
using namespace orv::test;

namespace {

constexpr const char* D = "com.example.shared";

// The all-users file may not be written by the plain write (injected: tests run as root), and
// the authorised write runs stand-ins of the helper: one that writes its input to the file, one
// that refuses, or none at all. Each stand-in counts its runs in a file of its own.
class AuthenticatedWrite : public ::testing::Test {
protected:
    void SetUp() override {
        systemFile = t.systemPrefs() / (std::string(D) + ".plist");
        tools = t.root() / "tools";
        fs::create_directories(tools);
        fs::permissions(t.root(), fs::perms(0755));
        fs::permissions(tools, fs::perms(0777));
        goodTool = script("good-tool",
                          "echo run >> \"$(dirname \"$0\")/good-runs\"\n"
                          "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/good-args\"\n"
                          "cat > \"$5\"\n");
        refusingTool = script("refusing-tool",
                              "echo run >> \"$(dirname \"$0\")/refusing-runs\"\n"
                              "cat > /dev/null\necho 'Request dismissed' >&2\nexit 126\n");
    }
    fs::path script(const std::string& name, const std::string& body) {
        const fs::path path = tools / name;
        writeBytes(path, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms(0755));
        return path;
    }
    int runs(const std::string& tool) {
        std::string text = readBytes(tools / (tool + "-runs"));
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    // An engine whose plain write of the all-users file is refused.
    TRVFileAccessUserDefaults::Configuration configuration(const fs::path& tool) {
        auto c = t.configuration();
        c.settings = nullptr;
        const fs::path refused = systemFile;
        c.writeFile = [refused](const fs::path& p, std::string_view bytes) -> FileResult {
            if (p == refused)
                return {false, EACCES, p.string() + ": Permission denied", {}};
            return writeFileAtomically(p, bytes);
        };
        c.removeFile = [refused](const fs::path& p) -> FileResult {
            if (p == refused)
                return {false, EACCES, p.string() + ": Permission denied", {}};
            return fs::remove(p) ? FileResult{true, 0, {}, {}} : FileResult{false, ENOENT, p.string(), {}};
        };
        c.makePrivilegedFileWriter = [tool] {
            TRVPrivilegedFileWriter::Configuration w;
            w.toolPath = tool;
            w.elevation = TRVPrivilegedFileWriter::Elevation::Direct;
            return TRVPrivilegedFileWriter::init(w);
        };
        return c;
    }

    PreferenceCacheEntry& systemEntry(TRVFileAccessUserDefaults& e) { return *e.cacheByDomain().at(D)[2]; }

    TempTree t;
    fs::path systemFile, tools, goodTool, refusingTool;
};

}  // namespace

TEST_F(AuthenticatedWrite, RefusedPlainWriteFallsBackToTheAuthorisedWrite) {
    writePlist(systemFile, dict({{"Old", PlistValue::integer(1)}}));
    auto e = TempTree::engine(configuration(goodTool));
    EXPECT_TRUE(e->isSupportingAuthenticatedWrites());
    e->setValue(PlistValue::integer(2), "New", D, true, false);
    TRVError error;
    EXPECT_TRUE(e->saveCacheEntryIfNecessary(e->cacheByDomain().at(D)[2], &error)) << error.description();
    EXPECT_EQ(runs("good"), 1);
    EXPECT_EQ(readBytes(tools / "good-args"), "-c\n-m\n0644\n-w\n" + systemFile.string() + "\n");
    // A binary property list with the values, and the entry clean with the file's date.
    EXPECT_EQ(readBytes(systemFile).substr(0, 8), "bplist00");
    auto written = readPlist(systemFile);
    EXPECT_EQ(intOf(written, "Old"), 1);
    EXPECT_EQ(intOf(written, "New"), 2);
    const PreferenceCacheEntry& entry = systemEntry(*e);
    EXPECT_FALSE(entry.dirty);
    EXPECT_EQ(entry.timeStamp, preferenceFileModificationDate(systemFile)->modified);
    // The engine's next look at the file finds its own write and reads nothing again.
    EXPECT_TRUE(e->synchronize());
    EXPECT_EQ(runs("good"), 1);
}

// Removing the last value would delete the file; the authorised write leaves an empty dictionary.
TEST_F(AuthenticatedWrite, NoValuesLeaveAnEmptyDictionary) {
    writePlist(systemFile, dict({{"Only", PlistValue::integer(1)}}));
    auto e = TempTree::engine(configuration(goodTool));
    e->removeValueForKey("Only", D, true, false);
    EXPECT_TRUE(e->synchronizeDomain(D, true, false));
    ASSERT_TRUE(fs::exists(systemFile));
    auto left = readPlist(systemFile);
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->empty());
    EXPECT_FALSE(systemEntry(*e).dirty);

    // An entry that never had values is written the same way.
    PreferenceCacheEntry none;
    none.fileURL = systemFile;
    none.dirty = true;
    EXPECT_FALSE(e->saveByAuthenticatedWritePersistentValuesForCacheEntry(none));
    EXPECT_TRUE(readPlist(systemFile)->empty());
    EXPECT_FALSE(none.dirty);
}

TEST_F(AuthenticatedWrite, RefusedAuthorisationKeepsTheEntryDirty) {
    writePlist(systemFile, dict({{"Old", PlistValue::integer(1)}}));
    const std::string before = readBytes(systemFile);
    auto e = TempTree::engine(configuration(refusingTool));
    e->setValue(PlistValue::integer(2), "New", D, true, false);
    LogCapture log;
    TRVError error;
    EXPECT_FALSE(e->saveCacheEntryIfNecessary(e->cacheByDomain().at(D)[2], &error));
    EXPECT_EQ(error.domain, kPOSIXErrorDomain);
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.userInfoValue(kFilePathKey), systemFile.string());
    EXPECT_EQ(log.texts().back(), "refusing-tool: 'Request dismissed\n'");
    EXPECT_TRUE(systemEntry(*e).dirty);
    EXPECT_EQ(intOf(systemEntry(*e).values, "New"), 2);
    EXPECT_EQ(readBytes(systemFile), before);

    // The next synchronisation asks again, once per save.
    EXPECT_FALSE(e->synchronize());
    EXPECT_EQ(runs("refusing"), 2);
    e->resetUnsynchronizedChangesForDomain(D);
}

TEST_F(AuthenticatedWrite, WithoutAWriterOrOutsideItsCase) {
    writePlist(systemFile, dict({{"Old", PlistValue::integer(1)}}));
    const std::string before = readBytes(systemFile);
    struct Case {
        const char* name;
        TRVFileAccessUserDefaults::Configuration config;
        long long code;
        const char* domain;
    };
    auto missing = configuration(tools / "missing-tool");
    auto sandboxed = configuration(goodTool);
    sandboxed.isRunningInSandbox = [] { return true; };
    auto full = configuration(goodTool);
    full.writeFile = [](const fs::path& p, std::string_view) { return FileResult{false, ENOSPC, p.string(), {}}; };
    const Case cases[] = {
        {"the helper is missing", missing, 45, kPOSIXErrorDomain},
        {"a sandbox: no authorised write", sandboxed, kFileWriteNoPermissionError, kCocoaErrorDomain},
        {"no permission is not the problem", full, kFileWriteOutOfSpaceError, kCocoaErrorDomain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = TempTree::engine(c.config);
        e->setValue(PlistValue::integer(2), "New", D, true, false);
        TRVError error;
        EXPECT_FALSE(e->saveCacheEntryIfNecessary(e->cacheByDomain().at(D)[2], &error));
        EXPECT_EQ(error.domain, c.domain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_TRUE(systemEntry(*e).dirty);
        e->resetUnsynchronizedChangesForDomain(D);
    }
    EXPECT_EQ(runs("good"), 0);
    EXPECT_EQ(readBytes(systemFile), before);
}

// A real refusal: as an unprivileged user the plain write of a folder of root fails, and the
// authorised write takes over. The stand-in runs as the same user, so it hands what it was
// given to a folder it may write instead of the file.
TEST_F(AuthenticatedWrite, RealPermissionErrorAsAnUnprivilegedUser) {
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to drop privileges";
    writePlist(systemFile, dict({{"Old", PlistValue::integer(1)}}));
    for (fs::path p = t.systemPrefs(); p != t.root().parent_path(); p = p.parent_path())
        fs::permissions(p, fs::perms(0755));
    const fs::path recorder = script("recorder",
                                     "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/recorded-args\"\n"
                                     "cat > \"$(dirname \"$0\")/recorded-input\"\n");
    auto c = t.configuration();
    c.settings = nullptr;
    c.makePrivilegedFileWriter = [recorder] {
        TRVPrivilegedFileWriter::Configuration w;
        w.toolPath = recorder;
        w.elevation = TRVPrivilegedFileWriter::Elevation::Direct;
        return TRVPrivilegedFileWriter::init(w);
    };
    EXPECT_EQ(exitStatusAsNobody([&] {
                  auto e = TempTree::engine(c);
                  e->setValue(PlistValue::integer(2), "New", D, true, false);
                  TRVError error;
                  const bool saved = e->saveCacheEntryIfNecessary(e->cacheByDomain().at(D)[2], &error);
                  return saved && !e->cacheByDomain().at(D)[2]->dirty ? 0 : 1;
              }),
              0);
    EXPECT_EQ(readBytes(tools / "recorded-args"), "-c\n-m\n0644\n-w\n" + systemFile.string() + "\n");
    const fs::path received = tools / "received.plist";
    writeBytes(received, readBytes(tools / "recorded-input"));
    EXPECT_EQ(intOf(readPlist(received), "New"), 2);
    EXPECT_EQ(intOf(readPlist(systemFile), "New"), -999999);  // the stand-in did not touch it
}
