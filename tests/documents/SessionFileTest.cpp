/*
 * Tests SessionFile on its own. A list of entries written and read back compares equal, reading a
 * missing file gives an empty list, every damaged form is refused with one corrupt-file error, and
 * failed writes leave an existing session file untouched. The sample entries mix nested lists and
 * maps, raw bytes containing a NUL, a draft-only entry and a path that isn't valid UTF-8.
 */
#include <QDataStream>
#include <QIODevice>

#include "DocumentTestSupport.h"
#include "documents/SessionFile.h"

using namespace orv;
using namespace orv::testing;

namespace {

// Built afresh on each call, so the round trip compares against an equal but separate list. Entry
// fields in order: restoration identifier, document path, draft path, type, state.
std::vector<SessionFile::Entry> sampleEntries() {
    QVariantMap nested{{"Inner", QVariantList{1, "two", 3.5}}};
    return {
        {"PropertyListWindow",
         "/home/u/notes.plist",
         {},
         "com.apple.xml-property-list",
         QVariantMap{{"SelectedIndexPath", QVariantList{0, 3, 1}},
                     {"SortOrder", 1},
                     {"SortDescriptors", QVariantList{QVariantMap{{"key", "Key"}, {"ascending", true}}}},
                     {"Nested", nested},
                     {"Bytes", QByteArray("\0\1\2", 3)}}},
        {"PropertyListWindow", {}, "/drafts/Untitled 1a2b3c4d.plist", "com.apple.binary-property-list", {}},
        // A file name that is not UTF-8 survives.
        {"DomainWindow", std::string("/tmp/caf\xE9.plist"), {}, {}, QVariantMap{{"SearchString", "bluetooth"}}},
    };
}

}  // namespace

TEST_F(DocumentFixture, SessionFileRoundTrip) {
    const fs::path session = dir / "Session";
    TRVError error;
    ASSERT_TRUE(SessionFile::write(session, sampleEntries(), &error)) << error.description();
    // The session file must be readable and writable by its owner only.
    EXPECT_EQ(fs::status(session).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    auto entries = SessionFile::read(session, &error);
    ASSERT_TRUE(entries.has_value()) << error.description();
    EXPECT_EQ(*entries, sampleEntries());

    // Writing an empty list over an existing file replaces it and reads back as empty.
    ASSERT_TRUE(SessionFile::write(session, {}, &error));
    entries = SessionFile::read(session, &error);
    ASSERT_TRUE(entries.has_value());
    EXPECT_TRUE(entries->empty());

    // No session yet: an empty one, no error.
    entries = SessionFile::read(dir / "none", &error);
    ASSERT_TRUE(entries.has_value());
    EXPECT_TRUE(entries->empty());
}

TEST_F(DocumentFixture, DamagedSessionFilesAreRefusedWithAnError) {
    const fs::path good = dir / "good";
    ASSERT_TRUE(SessionFile::write(good, sampleEntries(), nullptr));
    const std::string bytes = readText(good);
    // Builds three 32-bit fields in QDataStream's default big-endian order, 12 bytes in all, with
    // no entries after them.
    auto header = [](quint32 magic, quint32 version, quint32 count) {
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out << magic << version << count;
        return data.toStdString();
    };
    // Every case must fail. 6 bytes stop inside the 12-byte header and 40 bytes inside the first
    // entry; one byte short or one extra fails too; and a header whose count promises entries that
    // aren't there fails whether the count is huge or 5.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not a session file", "hello world, this is text"},
        {"cut in the header", bytes.substr(0, 6)},
        {"cut in the first entry", bytes.substr(0, 40)},
        {"cut in the last byte", bytes.substr(0, bytes.size() - 1)},
        {"trailing bytes", bytes + "x"},
        {"another version", header(0x4F525653, 99, 0)},
        {"a count beyond the bytes", header(0x4F525653, 1, 0xFFFFFFFF)},
        {"a count larger than the entries", header(0x4F525653, 1, 5)},
    };
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        const fs::path path = dir / "damaged";
        writeText(path, contents);
        TRVError error;
        EXPECT_FALSE(SessionFile::read(path, &error).has_value());
        EXPECT_EQ(error.code, kFileReadCorruptFileError);
        // The description names the file by its last path component only.
        EXPECT_EQ(error.description(), "The session file “damaged” is damaged.");
    }
}

TEST_F(DocumentFixture, AFailedSessionWriteKeepsTheOldFile) {
    const fs::path session = dir / "Session";
    ASSERT_TRUE(SessionFile::write(session, sampleEntries(), nullptr));
    const std::string before = readText(session);
    TRVError error;
    // A missing parent folder gives no-such-file, and writing onto a folder's path fails as well;
    // neither may change the earlier session file.
    EXPECT_FALSE(SessionFile::write(dir / "missing" / "Session", {}, &error));
    EXPECT_EQ(error.code, kFileNoSuchFileError);
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(SessionFile::write(dir / "folder", {}, &error));
    EXPECT_EQ(readText(session), before);
}
