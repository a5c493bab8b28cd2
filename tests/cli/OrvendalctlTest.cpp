#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/Orvendalctl.h"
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
