#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/Orvendalctl.h"
#include "model/KeyedPropertyList.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"
#include "CtlTestSupport.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

using Run = CtlRun;

Run run(const std::vector<std::string>& args) { return runCtl(args); }

const std::string kXML =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "\t<key>zeta</key>\n"
    "\t<string>last letter</string>\n"
    "\t<key>alpha</key>\n"
    "\t<array>\n"
    "\t\t<integer>-42</integer>\n"
    "\t\t<real>0.5000000000000000</real>\n"
    "\t\t<date>2024-02-29T12:00:00Z</date>\n"
    "\t\t<data>\n"
    "\t\tAAEC\n"
    "\t\t</data>\n"
    "\t\t<true/>\n"
    "\t</array>\n"
    "\t<key>empty</key>\n"
    "\t<dict>\n"
    "\t</dict>\n"
    "</dict>\n"
    "</plist>\n";

class OrvendalctlTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("orv-cli-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        write("doc.plist", kXML);
        write("junk.plist", "\x01\x02 not a property list {");
        write("empty.plist", "");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::string& bytes) { ASSERT_TRUE(writeFileAtomically(dir / name, bytes)); }
    std::string read(const std::string& name) const {
        std::string s;
        readWholeFile(dir / name, s);
        return s;
    }
    fs::path dir;
};

}  // namespace

TEST_F(OrvendalctlTest, ConvertRoundTripsXMLBytesThroughBinary) {
    auto toBinary = run({"convert", "binary", path("doc.plist"), "-o", path("doc.bin")});
    ASSERT_EQ(toBinary.status, 0) << toBinary.err;
    EXPECT_EQ(toBinary.out, "");
    EXPECT_EQ(read("doc.bin").substr(0, 8), "bplist00");

    // XML to XML keeps the order and the bytes; binary to XML keeps the order as written.
    auto same = run({"convert", "xml", path("doc.plist")});
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, kXML);
    auto back = run({"convert", "xml", path("doc.bin")});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, kXML);
}

TEST_F(OrvendalctlTest, LintReportsEachFileAndFailsOnAnyBadOne) {
    run({"convert", "binary", path("doc.plist"), "-o", path("doc.bin")});
    write("step.plist", "{ a = (1, 2); }");
    auto r = run({"lint", path("doc.plist"), path("doc.bin"), path("step.plist"), path("junk.plist"),
                  path("empty.plist"), path("missing.plist")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, path("doc.plist") + ": OK (xml)\n" + path("doc.bin") + ": OK (binary)\n" + path("step.plist") +
                         ": OK (openstep)\n");
    EXPECT_NE(r.err.find(path("junk.plist") + ": "), std::string::npos);
    EXPECT_NE(r.err.find(path("empty.plist") + ": "), std::string::npos);
    EXPECT_NE(r.err.find(path("missing.plist") + ": No such file or directory"), std::string::npos);

    auto good = run({"lint", path("doc.plist")});
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.err, "");
}

TEST_F(OrvendalctlTest, ConvertToXMLNamesEachStringItShortens) {
    auto theme = TRVMutableSortedDictionary::dictionary();
    theme->setObject(PlistValue::string("a\x01z"), "Na\x01me");
    theme->setObject(PlistValue::string("fine\t"), "ok");
    auto root = TRVMutableSortedDictionary::dictionary();
    root->setObject(PlistValue::sortedDictionary(theme), "Theme");
    root->setObject(PlistValue::array({PlistValue::string("x"), PlistValue::string("z\xEF\xBF\xBF")}), "Recent");
    auto binary = TRVPropertyListSerialization::dataWithPropertyList(PlistValue::sortedDictionary(root),
                                                                     TRVPropertyListFormat::Binary);
    ASSERT_TRUE(binary);
    write("controls.bin", *binary);
    const std::string prefix = path("controls.bin") + ": warning: ";
    const std::string why = " holds characters XML cannot carry; they were left out\n";
    const std::string warnings = prefix + "the key at root.Theme.Na\\u0001me" + why + prefix +
                                 "the string at root.Theme.Na\\u0001me" + why + prefix +
                                 "the string at root.Recent[1]" + why;

    auto shown = run({"convert", "xml", path("controls.bin")});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err, warnings);
    EXPECT_NE(shown.out.find("<key>Name</key>\n\t\t<string>az</string>"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("<string>z</string>"), std::string::npos) << shown.out;

    auto saved = run({"convert", "xml", path("controls.bin"), "-o", path("controls.plist")});
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(saved.err, warnings);
    EXPECT_EQ(read("controls.plist"), shown.out);

    // Binary carries every character; text without such characters gives no warning.
    auto kept = run({"convert", "binary", path("controls.bin")});
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.err, "");
    EXPECT_EQ(run({"convert", "xml", path("doc.plist")}).err, "");
}

TEST_F(OrvendalctlTest, LintPrintsWhatTheReadingPassedOverAndStrictFailsOnIt) {
    const struct {
        std::string name, bytes;
        std::vector<std::string> warnings;
    } rows[] = {
        {"doc.plist", kXML, {}},
        {"dangling.plist",
         "<plist version=\"1.0\">\n<dict>\n\t<key>x</key>\n</dict>\n</plist>\n",
         {"line 3: key 'x' has no value; it was left out"}},
        {"bare.plist",
         "<dict><key>a</key><key>b</key><true/><key>x</key></dict>",
         {"line 1: key 'a' has no value; it was left out", "line 1: key 'x' has no value; it was left out"}},
        {"version.plist",
         "<plist version=\"2.0\"><dict/></plist>",
         {"read leniently; the strict reader failed: Cannot read property list format of version 2.0: not "
          "implemented"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write(row.name, row.bytes);
        std::string err;
        for (const std::string& w : row.warnings)
            err += path(row.name) + ": warning: " + w + "\n";
        for (bool strict : {false, true}) {
            auto r = strict ? run({"lint", "--strict", path(row.name)}) : run({"lint", path(row.name)});
            EXPECT_EQ(r.status, strict && !row.warnings.empty() ? 1 : 0);
            EXPECT_EQ(r.out, path(row.name) + ": OK (xml)\n");
            EXPECT_EQ(r.err, err);
        }
    }
    // One warning fails the whole check; every file is still reported.
    auto mixed = run({"lint", path("doc.plist"), path("dangling.plist"), "--strict"});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(mixed.out, path("doc.plist") + ": OK (xml)\n" + path("dangling.plist") + ": OK (xml)\n");
    EXPECT_EQ(run({"lint", "--strict"}).status, 2);
}

TEST_F(OrvendalctlTest, FailedConvertLeavesNothingAtOutput) {
    write("out.plist", "previous contents");
    auto r = run({"convert", "xml", path("junk.plist"), "-o", path("out.plist")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(path("junk.plist") + ": ", 0), 0u);
    EXPECT_EQ(read("out.plist"), "previous contents");

    auto unwritable = run({"convert", "xml", path("doc.plist"), "-o", path("no/such/folder/out.plist")});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "no"));

    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 4);  // doc, junk, empty, out: no temporary left behind
}

// A keyed file is the binary form enciphered: --key reads one, and the form keyed writes one.
TEST_F(OrvendalctlTest, ConvertWritesAndReadsKeyedFiles) {
    const std::string key = "000102030405060708090a0b0c0d0E0F";
    auto keyed = run({"convert", "keyed", path("doc.plist"), "--key", key, "-o", path("doc.trvepl")});
    ASSERT_EQ(keyed.status, 0) << keyed.err;
    auto binary = run({"convert", "binary", path("doc.plist")});
    ASSERT_EQ(binary.status, 0);
    KeyedPropertyListKey bytes{};
    for (std::size_t n = 0; n < bytes.size(); ++n)
        bytes[n] = static_cast<std::uint8_t>(n);
    EXPECT_EQ(keyedDataForData(read("doc.trvepl"), false, bytes), binary.out);

    auto back = run({"convert", "xml", "--key", key, path("doc.trvepl")});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, kXML);

    // Another key deciphers to bytes that are no property list; nothing is written.
    auto wrong = run({"convert", "xml", path("doc.trvepl"), "--key", std::string(32, 'f'), "-o", path("out.plist")});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err.rfind(path("doc.trvepl") + ": ", 0), 0u) << wrong.err;
    EXPECT_FALSE(fs::exists(dir / "out.plist"));
    auto empty = run({"convert", "xml", path("empty.plist"), "--key", key});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err.rfind(path("empty.plist") + ": ", 0), 0u) << empty.err;
}

TEST_F(OrvendalctlTest, BadKeysAreUsageErrorsThatSayWhy) {
    const std::string doc = path("doc.plist");
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"convert", "xml", doc, "--key", "0011"},
         "orvendalctl: --key needs 32 hexadecimal digits (16 bytes), not 4 characters\n"},
        {{"convert", "xml", doc, "--key", std::string(31, '0') + "g"},
         "orvendalctl: --key: 'g' at position 32 is not a hexadecimal digit\n"},
        {{"convert", "xml", doc, "--key", "0x" + std::string(30, '0')},
         "orvendalctl: --key: 'x' at position 2 is not a hexadecimal digit\n"},
        {{"convert", "xml", doc, "--key"}, "orvendalctl: --key needs a value\n"},
        {{"convert", "xml", doc, "--key", std::string(32, '0'), "--key", std::string(32, '0')},
         "orvendalctl: --key given twice\n"},
        {{"convert", "keyed", doc}, "orvendalctl: keyed needs the key: --key HEX32\n"},
    };
    for (const auto& [args, message] : rows) {
        auto r = run(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_EQ(r.err.rfind(message + "usage: orvendalctl", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(OrvendalctlTest, UsageErrorsExitWith2) {
    const std::vector<std::vector<std::string>> rows = {
        {},
        {"frobnicate"},
        {"convert"},
        {"convert", "json", "x"},
        {"convert", "xml"},
        {"convert", "xml", "a", "b"},
        {"convert", "xml", "a", "-o"},
        {"lint"},
    };
    for (const auto& args : rows) {
        auto r = run(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("usage: orvendalctl"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    auto help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: orvendalctl"), std::string::npos);
}
