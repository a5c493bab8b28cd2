#include "engine/FilePreferencesService.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include "EngineTestSupport.h"
#include "engine/RecordingPreferencesService.h"

using namespace orv;
using namespace orv::test;

namespace {

const std::string D = "com.example.editor";

struct FileIdentity {
    ino_t inode = 0;
    fs::file_time_type date;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {st.st_ino, fs::last_write_time(path)};
}

std::vector<std::string> keysOf(const std::optional<PlistDictionary>& d) {
    std::vector<std::string> keys;
    if (d)
        for (const auto& entry : *d)
            keys.push_back(entry.first);
    return keys;
}

class FileServiceTest : public ::testing::Test {
protected:
    TempTree t;
    std::unique_ptr<TRVFileAccessUserDefaults> e = t.engine();
    FilePreferencesService service{*e};
    fs::path userFile = t.userPrefs() / (D + ".plist");
    PreferencesCoordinates user = PreferencesCoordinates::forApplication(D, false, true);
};

}  // namespace

TEST_F(FileServiceTest, TheFileHoldsExactlyTheValuesSet) {
    writePlist(userFile,
               dict({{"a", PlistValue::integer(1)}, {"b", PlistValue::integer(2)}, {"c", PlistValue::integer(3)}}));
    auto keys = service.copyKeyList(user);
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, (std::vector<std::string>{"a", "b", "c"}));
    service.setMultiple(PlistDictionary(), *keys, user);
    EXPECT_FALSE(service.copyKeyList(user));  // what was set counts before it is written
    service.setMultiple(dict({{"a", PlistValue::integer(1)}, {"c", PlistValue::integer(30)}}), {}, user);
    EXPECT_TRUE(service.synchronize(user));
    const auto values = readPlist(userFile);
    EXPECT_EQ(keysOf(values), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(intOf(values, "c"), 30);
    // An XML file stays XML.
    EXPECT_EQ(readBytes(userFile).substr(0, 5), "<?xml");
}

TEST_F(FileServiceTest, AFileThatHoldsTheValuesAlreadyIsNotWritten) {
    writePlist(userFile, dict({{"a", PlistValue::integer(1)}, {"b", PlistValue::string("x")}}),
               TRVPropertyListFormat::Binary);
    fs::last_write_time(userFile, fs::last_write_time(userFile) - std::chrono::hours(1));
    const FileIdentity before = identityOf(userFile);
    // Same values in another order.
    service.setMultiple(PlistDictionary(), *service.copyKeyList(user), user);
    service.setMultiple(dict({{"b", PlistValue::string("x")}, {"a", PlistValue::integer(1)}}), {}, user);
    EXPECT_TRUE(service.synchronize(user));
    EXPECT_EQ(identityOf(userFile), before);
    // Synchronising with nothing set writes nothing either.
    EXPECT_TRUE(service.synchronize(user));
    EXPECT_EQ(identityOf(userFile), before);
}

TEST_F(FileServiceTest, CoordinatesNameTheFilesOfTheTree) {
    const fs::path container = t.container("com.example.boxed") / "com.example.boxed.plist";
    writePlist(container, dict({{"k", PlistValue::integer(0)}}));
    struct Case {
        const char* name;
        PreferencesCoordinates coordinates;
        std::optional<fs::path> file;
    };
    const Case cases[] = {
        {"this user", user, userFile},
        {"this computer", PreferencesCoordinates::forApplication(D, false, false),
         t.byHost() / (D + "." + kHost + ".plist")},
        {"all users", PreferencesCoordinates::forApplication(D, true, false), t.systemPrefs() / (D + ".plist")},
        {"global domain", PreferencesCoordinates::forApplication(kCFPreferencesAnyApplication, false, true),
         t.userPrefs() / ".GlobalPreferences.plist"},
        {"a container's file", PreferencesCoordinates::forApplication(container.string(), false, true), container},
        {"a file in another scope than asked", PreferencesCoordinates::forApplication(container.string(), false, false),
         std::nullopt},
        {"a file that is no preference file",
         PreferencesCoordinates::forApplication((t.root() / "etc" / "x.plist").string(), false, true), std::nullopt},
        {"any user and any host", PreferencesCoordinates::forApplication(D, true, true), std::nullopt},
        {"no domain", PreferencesCoordinates::forApplication("", false, true), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(service.fileForCoordinates(c.coordinates), c.file);
        service.setMultiple(dict({{"k", PlistValue::integer(5)}}), {}, c.coordinates);
        EXPECT_EQ(service.synchronize(c.coordinates), c.file.has_value());
        if (c.file) {
            EXPECT_EQ(intOf(readPlist(*c.file), "k"), 5);
            EXPECT_EQ(*service.copyKeyList(c.coordinates), std::vector<std::string>{"k"});
        } else {
            EXPECT_FALSE(service.copyKeyList(c.coordinates));
        }
    }
    EXPECT_FALSE(fs::exists(t.root() / "etc"));
}

TEST(RecordingPreferencesService, HoldsAndRecords) {
    RecordingPreferencesService service;
    const auto here = PreferencesCoordinates::forApplication("d", false, true);
    EXPECT_FALSE(service.copyKeyList(here));
    service.setMultiple(dict({{"a", PlistValue::integer(1)}, {"b", PlistValue::integer(2)}}), {}, here);
    service.setMultiple(PlistDictionary(), {"a"}, here);
    EXPECT_EQ(service.keysAt(here), std::vector<std::string>{"b"});
    EXPECT_TRUE(service.synchronize(here));
    ASSERT_EQ(service.calls.size(), 4u);
    EXPECT_EQ(service.calls[1].keysSet, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(service.calls[2].keysRemoved, std::vector<std::string>{"a"});
    EXPECT_EQ(service.calls[3].kind, RecordingPreferencesService::Call::Kind::Synchronize);
    EXPECT_EQ(here.user, kCFPreferencesCurrentUser);
    EXPECT_EQ(here.host, kCFPreferencesAnyHost);
}
