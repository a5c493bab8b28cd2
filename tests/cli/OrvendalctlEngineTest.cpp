#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli/Orvendalctl.h"
#include "cli/OrvendalctlSupport.h"
#include "CtlTestSupport.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"
#include "platform/RecursiveFolderWatcher.h"
#include "platform/TRVPrivilegedFileWriter.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

constexpr const char* kHost = "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D";

// The domains of samples/mac-tree for this computer, in the order `domains` prints them.
const std::vector<std::string> kTreeDomains = {
    "com.example.backup",
    "com.example.calendar",
    "com.example.clipboard",
    "com.example.displaycalibrator",  // this computer's ByHost file only
    "com.example.editor",
    "com.example.finance",
    "com.example.firewall",
    "com.example.indexer",
    "com.example.linked",
    "com.example.login",
    "com.example.mailer",
    "com.example.menuclock",
    "com.example.music",
    "com.example.notes",
    "com.example.passwords",
    "com.example.photos",
    "com.example.PixelRuler",
    "com.example.podcasts",
    "com.example.printservice",
    "com.example.sandboxed",
    "com.example.screenshot",
    "com.example.syncagent",  // its only file is no property list
    "com.example.terminal",
    "com.example.updater",
    "com.example.vpn-client",
    "com.example.weather",
    "net.example.transfer",
    "NSGlobalDomain",
    "org.example.chess",
    "org.example.maps",
    "org.example.sketchpad",
    "org.example.timesync",
};  // com.example.screensaver is another computer's

std::string lines(const std::vector<std::string>& names, const std::vector<std::string>& except = {}) {
    std::string text;
    for (const auto& name : names)
        if (std::find(except.begin(), except.end(), name) == except.end())
            text += name + "\n";
    return text;
}

// A copy of samples/mac-tree, never the original.
class EngineCommands : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "orv-ctl-XXXXXX").string();
        dir = fs::path(::mkdtemp(templ.data()));
        tree = dir / "mac-tree";
        fs::copy(fs::path(ORVENDAL_SOURCE_DIR) / "samples" / "mac-tree", tree,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        home = tree / "Users" / "jo";
        prefs = home / "Library" / "Preferences";
    }
    void TearDown() override { fs::remove_all(dir); }

    CtlRun run(std::vector<std::string> args) {
        std::vector<std::string> full = {"--home", home.string(), "--system-root", tree.string(), "--host-id", kHost};
        full.insert(full.end(), args.begin(), args.end());
        return runRaw(full);
    }
    static CtlRun runRaw(const std::vector<std::string>& args) { return runCtl(args); }
    static std::string value(const std::string& element) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\">\n" +
               element + "\n</plist>\n";
    }
    std::string bytes(const fs::path& p) {
        std::string s;
        readWholeFile(p, s);
        return s;
    }

    fs::path dir, tree, home, prefs;
};

}  // namespace

TEST_F(EngineCommands, DomainsAndGroups) {
    auto r = run({"domains"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, lines(kTreeDomains));
    EXPECT_EQ(r.err, "");

    auto g = run({"groups"});
    ASSERT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(g.out,
              "group.com.example.suite\tcom.example.suite.helper\n"
              "group.com.example.suite\tgroup.com.example.suite\n"
              "K7Q2X9P4LM.com.example.weather\tK7Q2X9P4LM.com.example.weather\n");

    // Changed by hand: a new domain, a removed one, a new group.
    fs::copy_file(prefs / "com.example.notes.plist", prefs / "Another.Thing.plist");
    fs::remove(prefs / "com.example.terminal.plist");
    fs::create_directories(home / "Library" / "Group Containers" / "ABC.group" / "Library" / "Preferences");
    fs::copy_file(prefs / "com.example.notes.plist",
                  home / "Library" / "Group Containers" / "ABC.group" / "Library" / "Preferences" / "x.plist");
    EXPECT_EQ(run({"domains"}).out, "Another.Thing\n" + lines(kTreeDomains, {"com.example.terminal"}));
    EXPECT_EQ(run({"groups"}).out.substr(0, 12), "ABC.group\tx\n");
}

TEST_F(EngineCommands, PathAndWhich) {
    struct Row {
        std::vector<std::string> args;
        std::string path;
    };
    const std::vector<Row> rows = {
        {{"path", "com.example.editor"}, (prefs / "com.example.editor.plist").string()},
        {{"path", "com.example.editor", "--scope", "host"},
         (prefs / "ByHost" / ("com.example.editor." + std::string(kHost) + ".plist")).string()},
        {{"path", "--scope=system", "NSGlobalDomain"},
         (tree / "Library" / "Preferences" / ".GlobalPreferences.plist").string()},
        {{"path", "com.example.sandboxed"}, (prefs / "com.example.sandboxed.plist").string()},
        {{"path", "com.example.sandboxed", "--container", "com.example.sandboxed"},
         (home / "Library" / "Containers" / "com.example.sandboxed" / "Data" / "Library" / "Preferences" /
          "com.example.sandboxed.plist")
             .string()},
        {{"path", "com.example.suite.helper", "--group", "group.com.example.suite"},
         (home / "Library" / "Group Containers" / "group.com.example.suite" / "Library" / "Preferences" /
          "com.example.suite.helper.plist")
             .string()},
        {{"path", "-5"}, (prefs / "-5.plist").string()},
    };
    for (const auto& row : rows) {
        auto r = run(row.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, row.path + "\n");
        // Every such file maps back, the group file excepted.
        if (std::find(row.args.begin(), row.args.end(), "--group") == row.args.end()) {
            auto w = run({"which", row.path});
            EXPECT_EQ(w.status, 0) << row.path << w.err;
        }
    }

    struct Which {
        fs::path path;
        std::string line;
    };
    const std::vector<Which> which = {
        {prefs / "ByHost" / (".GlobalPreferences." + std::string(kHost) + ".plist"),
         "NSGlobalDomain\tfalse\tfalse\t\n"},
        {tree / "Library" / "Preferences" / "com.example.editor.plist", "com.example.editor\ttrue\tfalse\t\n"},
        {home / "Library" / "Containers" / "com.example.sandboxed" / "Data" / "Library" / "Preferences" /
             "com.example.sandboxed.plist",
         "com.example.sandboxed\tfalse\ttrue\tcom.example.sandboxed\n"},
        {prefs / "com.example.linked.plist", "com.example.linked\tfalse\ttrue\t\n"},
    };
    for (const auto& w : which) {
        auto r = run({"which", w.path.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, w.line);
    }
    for (const fs::path& no : {prefs / "ByHost" / "com.example.editor.C0FFEE00-1234-4ABC-8DEF-0123456789AB.plist",
                               home / "Dotfiles" / "com.example.linked.plist", fs::path("/etc/passwd")}) {
        auto r = run({"which", no.string()});
        EXPECT_EQ(r.status, 1) << no;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("no preference file"), std::string::npos);
    }
    auto bad = run({"path", "../../../x"});
    EXPECT_EQ(bad.status, 1);
}

// The tree of an older system, whose ByHost files carry the computer's network address. The
// address is given in any case; new files get it in lower case, as that system writes it.
TEST_F(EngineCommands, ANetworkAddressAsTheHostIdentifier) {
    const fs::path byHost = prefs / "ByHost";
    const fs::path editor = byHost / "com.example.editor.001b63aff4c4.plist";
    const fs::path copied = byHost / "com.example.copied.001B63AFF4C4.plist";
    fs::copy_file(byHost / ("com.example.editor." + std::string(kHost) + ".plist"), editor);
    fs::copy_file(editor, copied);
    auto ctl = [&](std::vector<std::string> args) {
        std::vector<std::string> full = {"--home", home.string(), "--system-root", tree.string(), "--host-id",
                                         "001B63AFF4C4"};
        full.insert(full.end(), args.begin(), args.end());
        return runRaw(full);
    };
    EXPECT_EQ(ctl({"path", "com.example.editor", "--scope", "host"}).out, editor.string() + "\n");
    EXPECT_EQ(ctl({"path", "com.example.copied", "--scope", "host"}).out, copied.string() + "\n");
    EXPECT_EQ(ctl({"which", copied.string()}).out, "com.example.copied\tfalse\tfalse\t\n");
    auto domains = ctl({"domains"});
    EXPECT_EQ(domains.status, 0) << domains.err;
    std::vector<std::string> names = kTreeDomains;
    names.insert(std::find(names.begin(), names.end(), "com.example.editor"), "com.example.copied");
    EXPECT_EQ(domains.out, lines(names, {"com.example.displaycalibrator"}));  // its ByHost file has the other name
    EXPECT_EQ(ctl({"read", "com.example.copied", "FontSize", "--scope", "host"}).out, value("<integer>15</integer>"));
    ASSERT_EQ(ctl({"write", "com.example.fresh", "K", "v", "--scope", "host"}).status, 0);
    EXPECT_TRUE(fs::exists(byHost / "com.example.fresh.001b63aff4c4.plist"));
}

TEST_F(EngineCommands, Read) {
    auto key = run({"read", "com.example.editor", "FontSize", "--scope", "host"});
    ASSERT_EQ(key.status, 0) << key.err;
    EXPECT_EQ(key.out, value("<integer>15</integer>"));
    EXPECT_EQ(run({"read", "com.example.editor", "FontSize"}).out, value("<integer>13</integer>"));
    EXPECT_EQ(run({"read", "--scope", "system", "com.example.editor", "FontSize"}).out, value("<integer>12</integer>"));
    EXPECT_EQ(run({"read", "com.example.sandboxed", "LaunchCount"}).out, value("<integer>42</integer>"));
    EXPECT_EQ(run({"read", "com.example.linked", "Volume"}).out, value("<real>0.7500000000000000</real>"));
    EXPECT_EQ(run({"read", "NSGlobalDomain", "com.apple.mouse.tapBehavior", "--scope", "host"}).out,
              value("<integer>1</integer>"));

    auto all = run({"read", "com.example.notes"});
    ASSERT_EQ(all.status, 0);
    EXPECT_EQ(all.out, value("<dict>\n\t<key>SortOrder</key>\n\t<string>modified</string>\n\t<key>ShowPreview</key>\n"
                             "\t<true/>\n\t<key>DefaultFolder</key>\n\t<string>Notes</string>\n</dict>"));

    for (const auto& args : std::vector<std::vector<std::string>>{{"read", "com.example.notes", "Missing"},
                                                                  {"read", "com.example.none"},
                                                                  {"read", "com.example.notes", "--scope", "host"}}) {
        auto r = run(args);
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("orvendalctl: ", 0), 0u);
    }
}

// The system writes 0000-12-30 in some of its own preference files; such a domain reads, and
// a change to it keeps the date.
TEST_F(EngineCommands, ADateInYearZeroReadsAndSurvivesAWrite) {
    const std::string dict = "<dict>\n\t<key>Unset</key>\n\t<date>0000-12-30T00:00:00Z</date>\n</dict>";
    ASSERT_TRUE(writeFileAtomically(prefs / "com.example.circle.plist", value(dict)));
    auto r = run({"read", "com.example.circle"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, value(dict));
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(run({"write", "com.example.circle", "Count", "1", "--type", "integer"}).status, 0);
    EXPECT_EQ(run({"read", "com.example.circle", "Unset"}).out, value("<date>0000-12-30T00:00:00Z</date>"));
}

TEST_F(EngineCommands, ReadNamesTheStringsXMLCannotCarry) {
    auto nested = TRVMutableSortedDictionary::dictionary();
    nested->setObject(PlistValue::string("\x02"), "Inner");
    auto root = TRVMutableSortedDictionary::dictionary();
    root->setObject(PlistValue::string("a\x01z"), "Name");
    root->setObject(PlistValue::sortedDictionary(nested), "Nested");
    root->setObject(PlistValue::string("ok"), "Plain");
    auto binary = TRVPropertyListSerialization::dataWithPropertyList(PlistValue::sortedDictionary(root),
                                                                     TRVPropertyListFormat::Binary);
    ASSERT_TRUE(binary);
    ASSERT_TRUE(writeFileAtomically(prefs / "com.example.controls.plist", *binary));
    const std::string prefix = "orvendalctl: warning: com.example.controls: the string at ";
    const std::string why = " holds characters XML cannot carry; they were left out\n";

    // Paths name the string within the domain, whether the whole domain or one key is read.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {{"read", "com.example.controls"}, prefix + "root.Name" + why + prefix + "root.Nested.Inner" + why},
        {{"read", "com.example.controls", "Nested"}, prefix + "root.Nested.Inner" + why},
        {{"read", "com.example.controls", "Plain"}, ""},
    };
    for (const auto& row : rows) {
        auto r = run(row.args);
        EXPECT_EQ(r.status, 0) << row.args.back();
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.out.find('\x01'), std::string::npos);
    }
    EXPECT_EQ(run({"read", "com.example.controls", "Name"}).out, value("<string>az</string>"));
}

TEST_F(EngineCommands, WriteEveryTypeAndDelete) {
    struct Row {
        std::vector<std::string> typeAndValue;
        std::string element;
    };
    const std::vector<Row> rows = {
        {{"plain text"}, "<string>plain text</string>"},
        {{"--type", "string", "-5"}, "<string>-5</string>"},
        {{"-5", "--type", "integer"}, "<integer>-5</integer>"},
        {{"--type", "integer", "18446744073709551615"}, "<integer>18446744073709551615</integer>"},
        {{"--type", "real", "-0.5"}, "<real>-0.5000000000000000</real>"},
        {{"--type", "boolean", "YES"}, "<true/>"},
        {{"--type", "boolean", "0"}, "<false/>"},
        {{"--type", "date", "2024-02-29T12:00:00Z"}, "<date>2024-02-29T12:00:00Z</date>"},
        {{"--type", "data", "<CA FE>"}, "<data>\nyv4=\n</data>"},
        {{"--type", "xml", "<array><integer>1</integer><string>b</string></array>"},
         "<array>\n\t<integer>1</integer>\n\t<string>b</string>\n</array>"},
        {{"--type", "xml", value("<dict><key>k</key><false/></dict>")}, "<dict>\n\t<key>k</key>\n\t<false/>\n</dict>"},
        {{"--", "--type"}, "<string>--type</string>"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {"write", "com.example.new", "Key"};
        args.insert(args.end(), row.typeAndValue.begin(), row.typeAndValue.end());
        auto w = run(args);
        ASSERT_EQ(w.status, 0) << row.element << w.err;
        EXPECT_EQ(w.out, "");
        EXPECT_EQ(run({"read", "com.example.new", "Key"}).out, value(row.element));
    }
    EXPECT_EQ(bytes(prefs / "com.example.new.plist").substr(0, 8), "bplist00");

    // Writing keeps the other keys and the key order of the file.
    ASSERT_EQ(run({"write", "com.example.notes", "ShowPreview", "false", "--type", "boolean"}).status, 0);
    EXPECT_EQ(run({"read", "com.example.notes"}).out,
              value("<dict>\n\t<key>SortOrder</key>\n\t<string>modified</string>\n\t<key>ShowPreview</key>\n"
                    "\t<false/>\n\t<key>DefaultFolder</key>\n\t<string>Notes</string>\n</dict>"));

    // Host scope in a tree: the ByHost file of this computer, the other computer's untouched.
    const fs::path other = prefs / "ByHost" / "com.example.editor.C0FFEE00-1234-4ABC-8DEF-0123456789AB.plist";
    const std::string otherBefore = bytes(other);
    ASSERT_EQ(run({"write", "com.example.editor", "FontSize", "16", "--type", "integer", "--scope", "host"}).status, 0);
    EXPECT_EQ(run({"read", "com.example.editor", "FontSize", "--scope", "host"}).out, value("<integer>16</integer>"));
    EXPECT_EQ(bytes(other), otherBefore);

    // The linked file is written at its target; the link stays.
    ASSERT_EQ(run({"write", "com.example.linked", "Volume", "1", "--type", "real"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(prefs / "com.example.linked.plist"));
    EXPECT_EQ(bytes(home / "Dotfiles" / "com.example.linked.plist").substr(0, 8), "bplist00");

    // Delete, and the last key takes the file with it.
    ASSERT_EQ(run({"delete", "com.example.new", "Key"}).status, 0);
    EXPECT_FALSE(fs::exists(prefs / "com.example.new.plist"));
    auto missing = run({"delete", "com.example.notes", "Nope"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("key 'Nope' not found"), std::string::npos);
}

TEST_F(EngineCommands, ErrorsChangeNothing) {
    // A folder where the file should be: the write fails and the tree stays as it was.
    fs::create_directories(prefs / "com.example.blocked.plist" / "inside");
    auto w = run({"write", "com.example.blocked", "K", "v"});
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(w.out, "");
    EXPECT_NE(w.err.find("com.example.blocked.plist"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(prefs / "com.example.blocked.plist" / "inside"));

    auto before = bytes(prefs / "com.example.notes.plist");
    auto noTree = runRaw(
        {"--home", (dir / "missing").string(), "--system-root", tree.string(), "write", "com.example.notes", "K", "v"});
    EXPECT_EQ(noTree.status, 1);
    EXPECT_NE(noTree.err.find("no such folder"), std::string::npos);
    EXPECT_EQ(bytes(prefs / "com.example.notes.plist"), before);
}

TEST_F(EngineCommands, UsageErrorsExitWith2) {
    const std::vector<std::vector<std::string>> rows = {
        {"domains", "extra"},
        {"groups", "x"},
        {"path"},
        {"path", "d", "--scope", "everywhere"},
        {"path", "d", "--container", "c", "--group", "g"},
        {"path", "d", "--group", "g", "--scope", "host"},
        {"path", "d", "--scope"},
        {"which"},
        {"read"},
        {"read", "d", "k", "extra"},
        {"read", "", "k"},
        {"read", "d", "--scope", "user", "--scope", "host"},
        {"write", "d", "k"},
        {"write", "d", "", "v"},
        {"write", "d", "k", "x", "--type", "integer"},
        {"write", "d", "k", "1.5", "--type", "integer"},
        {"write", "d", "k", "one", "--type", "real"},
        {"write", "d", "k", "maybe", "--type", "boolean"},
        {"write", "d", "k", "2024-13-01T00:00:00Z", "--type", "date"},
        {"write", "d", "k", "<CA FX>", "--type", "data"},
        {"write", "d", "k", "<array>", "--type", "xml"},
        {"write", "d", "k", "v", "--type", "url"},
        {"delete", "d", "k", "extra"},  // "delete d" alone deletes the whole domain
        {"delete", "d", "--scope", "user"},
        {"search-path"},
        {"read-effective", "d", "k", "extra"},
        {"watch", "extra"},
        {"watch", "--count", "0"},
        {"watch", "--timeout", "soon"},
    };
    for (const auto& args : rows) {
        auto r = run(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args) << r.err;
        EXPECT_NE(r.err.find("usage: orvendalctl"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(prefs / "d.plist"));
    for (const auto& args : std::vector<std::vector<std::string>>{{"--home"},
                                                                  {"--colour", "x", "domains"},
                                                                  {"--host-id", "nope", "domains"},
                                                                  {"--home", "a", "--home", "b", "domains"}}) {
        auto r = runRaw(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    }
}

TEST_F(EngineCommands, Watch) {
    if (!RecursiveFolderWatcher::create(tree, [](const fs::path&, RecursiveFolderWatcher::Event) {})) {
        auto r = run({"watch", "--timeout", "0"});
        EXPECT_EQ(r.status, 1);  // no watcher in this build: the engine cannot observe
        GTEST_SKIP() << "folder watching is not available in this build";
    }
    // Nothing happens: the timeout ends the watch.
    auto quiet = run({"watch", "--timeout", "0.2"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "watching\n");
    EXPECT_EQ(quiet.out, "");

    // A watch in its own thread, printing into files that this thread reads.
    const fs::path outFile = dir / "watch.out", errFile = dir / "watch.err";
    std::FILE* out = std::fopen(outFile.c_str(), "w");
    std::FILE* err = std::fopen(errFile.c_str(), "w");
    int status = -1;
    std::thread watcher([&] {
        status = runOrvendalctl({"--home", home.string(), "--system-root", tree.string(), "--host-id", kHost, "watch",
                                 "--count", "5", "--timeout", "30"},
                                out, err);
    });
    auto waitUntil = [](const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    auto lines = [&] {
        std::string text = bytes(outFile);
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    ASSERT_TRUE(waitUntil([&] { return bytes(errFile) == "watching\n"; }));

    const fs::path notes = prefs / "com.example.notes.plist";
    const fs::path editor = prefs / "com.example.editor.plist";
    const fs::path hostGlobal = prefs / "ByHost" / (".GlobalPreferences." + std::string(kHost) + ".plist");
    const fs::path boxed = home / "Library" / "Containers" / "com.example.sandboxed" / "Data" / "Library" /
                           "Preferences" / "com.example.sandboxed.plist";
    const fs::path system = tree / "Library" / "Preferences" / "com.example.editor.plist";
    std::vector<std::function<void()>> steps = {
        [&] {  // written in place
            std::FILE* f = std::fopen(notes.c_str(), "r+");
            std::fputs("<?xml", f);
            std::fclose(f);
        },
        [&] {  // replaced through a temporary file and a rename
            ASSERT_TRUE(writeFileAtomically(editor, "<plist version=\"1.0\"><dict/></plist>"));
        },
        [&] { fs::remove(hostGlobal); },
        [&] { ASSERT_TRUE(writeFileAtomically(boxed, "<plist version=\"1.0\"><dict/></plist>")); },
        [&] { ASSERT_TRUE(writeFileAtomically(system, "<plist version=\"1.0\"><dict/></plist>")); },
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i]();
        EXPECT_TRUE(waitUntil([&] { return lines() >= i + 1; })) << "step " << i;
    }
    watcher.join();
    std::fclose(out);
    std::fclose(err);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(bytes(outFile), "1\tcom.example.notes\t\tfalse\ttrue\t" + notes.string() + "\n" +
                                  "1\tcom.example.editor\t\tfalse\ttrue\t" + editor.string() + "\n" +
                                  "3\tNSGlobalDomain\t\tfalse\tfalse\t" + hostGlobal.string() + "\n" +
                                  "1\tcom.example.sandboxed\tcom.example.sandboxed\tfalse\ttrue\t" + boxed.string() +
                                  "\n" + "1\tcom.example.editor\t\ttrue\tfalse\t" + system.string() + "\n");
}

// --- the search path, effective values and deleting whole domains ---

TEST_F(EngineCommands, SearchPathListsEverySourceInOrder) {
    const std::string host = kHost;
    const fs::path system = tree / "Library" / "Preferences";
    auto r = run({"search-path", "com.example.editor"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string app = "settings for this application, ";
    const std::string all = "settings for all applications, ";
    EXPECT_EQ(r.out, "2\t" + app + "this user, this computer\t" +
                         (prefs / "ByHost" / ("com.example.editor." + host + ".plist")).string() + "\t2\n" + "2\t" +
                         app + "this user, any computer\t" + (prefs / "com.example.editor.plist").string() + "\t8\n" +
                         "2\t" + app + "any user, this computer\t" + (system / "com.example.editor.plist").string() +
                         "\t2\n" + "3\t" + all + "this user, this computer\t" +
                         (prefs / "ByHost" / (".GlobalPreferences." + host + ".plist")).string() + "\t3\n" + "3\t" +
                         all + "this user, any computer\t" + (prefs / ".GlobalPreferences.plist").string() + "\t5\n" +
                         "3\t" + all + "any user, this computer\t" + (system / ".GlobalPreferences.plist").string() +
                         "\t3\n" +
                         "4\tlegacy language settings\t\t0\n"
                         "5\tfallback settings (Registration Domain)\t\t2\n");

    // A domain without files: its positions have no values. A sandboxed one is read in its container.
    auto none = run({"search-path", "com.example.none"});
    ASSERT_EQ(none.status, 0) << none.err;
    std::vector<std::string> counts;
    for (std::size_t at = 0; (at = none.out.find('\n', at)) != std::string::npos; ++at)
        counts.push_back(none.out.substr(none.out.rfind('\t', at) + 1, at - none.out.rfind('\t', at) - 1));
    EXPECT_EQ(counts, (std::vector<std::string>{"-", "-", "-", "3", "5", "3", "0", "2"}));
    auto boxed = run({"search-path", "com.example.sandboxed"});
    EXPECT_NE(boxed.out.find("\t" +
                             (home / "Library" / "Containers" / "com.example.sandboxed" / "Data" / "Library" /
                              "Preferences" / "com.example.sandboxed.plist")
                                 .string() +
                             "\t"),
              std::string::npos);

    // The global domain's own files are all "settings for all applications".
    auto global = run({"search-path", "NSGlobalDomain"});
    ASSERT_EQ(global.status, 0);
    EXPECT_EQ(std::count(global.out.begin(), global.out.end(), '\n'), 8);
    std::size_t line = 0;
    for (std::size_t at = 0; line < 6; ++line, at = global.out.find('\n', at) + 1)
        EXPECT_EQ(global.out.compare(at, 2 + all.size(), "3\t" + all), 0) << line;

    EXPECT_EQ(run({"search-path"}).status, 2);
    EXPECT_EQ(run({"search-path", "a", "b"}).status, 2);
    EXPECT_EQ(run({"search-path", ""}).status, 2);
}

TEST_F(EngineCommands, ReadEffectiveValuesAndTheirSources) {
    auto sources = run({"read-effective", "com.example.editor", "--sources"});
    ASSERT_EQ(sources.status, 0) << sources.err;
    const std::string lines[] = {
        "AllowPlugins\tsettings for this application, any user, this computer\n",
        "AppleInterfaceStyle\tsettings for all applications, this user, any computer\n",
        "com.apple.mouse.tapBehavior\tsettings for all applications, this user, this computer\n",
        "DateFormatStyle\tfallback settings (Registration Domain)\n",
        "DisablePrivilegedAccess\tfallback settings (Registration Domain)\n",
        "FontSize\tsettings for this application, this user, this computer\n",  // ByHost before the user file
        "WindowFrame\tsettings for this application, this user, any computer\n",
    };
    std::size_t last = 0;
    for (const std::string& l : lines) {  // present, in case-insensitive order
        const std::size_t at = sources.out.find(l);
        ASSERT_NE(at, std::string::npos) << l;
        EXPECT_GE(at, last) << l;
        last = at;
    }
    EXPECT_EQ(std::count(sources.out.begin(), sources.out.end(), '\n'), 23);

    auto one = run({"read-effective", "com.example.editor", "FontSize"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, value("<integer>15</integer>"));
    auto oneSource = run({"read-effective", "--sources", "com.example.editor", "DateFormatStyle"});
    EXPECT_EQ(oneSource.out, "DateFormatStyle\tfallback settings (Registration Domain)\n");

    // The whole dictionary as XML, in the same order.
    auto all = run({"read-effective", "com.example.editor"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_LT(all.out.find("<key>AllowPlugins</key>"), all.out.find("<key>com.apple.mouse.tapBehavior</key>"));
    EXPECT_LT(all.out.find("<key>com.apple.mouse.tapBehavior</key>"), all.out.find("<key>DateFormatStyle</key>"));
    EXPECT_NE(all.out.find("<key>DateFormatStyle</key>\n\t<integer>0</integer>"), std::string::npos);
    EXPECT_NE(all.out.find("<key>DisablePrivilegedAccess</key>\n\t<false/>"), std::string::npos);

    // The application's settings file counts in its own domain's search path; other domains see
    // only its registered defaults.
    ASSERT_EQ(run({"write", "com.veltran.app.orvendal", "DateFormatStyle", "1", "--type", "integer"}).status, 0);
    EXPECT_EQ(run({"read-effective", "com.veltran.app.orvendal", "DateFormatStyle", "--sources"}).out,
              "DateFormatStyle\tsettings for this application, this user, any computer\n");
    EXPECT_EQ(run({"read-effective", "com.veltran.app.orvendal", "DateFormatStyle"}).out,
              value("<integer>1</integer>"));
    EXPECT_EQ(run({"read-effective", "com.example.notes", "DateFormatStyle"}).out, value("<integer>0</integer>"));

    auto missing = run({"read-effective", "com.example.editor", "NoSuchKey"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "orvendalctl: key 'NoSuchKey' has no effective value in domain 'com.example.editor'\n");
    EXPECT_EQ(run({"read-effective"}).status, 2);
    EXPECT_EQ(run({"read-effective", "d", "k", "extra"}).status, 2);
    EXPECT_EQ(run({"read-effective", "d", ""}).status, 2);
}

TEST_F(EngineCommands, DeleteAWholeDomain) {
    const fs::path system = tree / "Library" / "Preferences";
    const fs::path byHost = prefs / "ByHost" / ("com.example.editor." + std::string(kHost) + ".plist");
    const fs::path otherHost = prefs / "ByHost" / "com.example.editor.C0FFEE00-1234-4ABC-8DEF-0123456789AB.plist";
    ASSERT_TRUE(fs::exists(byHost) && fs::exists(system / "com.example.editor.plist"));
    auto r = run({"delete", "com.example.editor"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_FALSE(fs::exists(byHost));
    EXPECT_FALSE(fs::exists(prefs / "com.example.editor.plist"));
    EXPECT_FALSE(fs::exists(system / "com.example.editor.plist"));
    EXPECT_TRUE(fs::exists(otherHost));  // another computer's file is no file of this search path
    EXPECT_EQ(run({"domains"}).out.find("com.example.editor\n"), std::string::npos);

    auto again = run({"delete", "com.example.editor"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "orvendalctl: domain 'com.example.editor' has no preference files\n");

    // A sandboxed domain's user file is the one in its container.
    const fs::path boxed = home / "Library" / "Containers" / "com.example.sandboxed" / "Data" / "Library" /
                           "Preferences" / "com.example.sandboxed.plist";
    ASSERT_EQ(run({"delete", "com.example.sandboxed"}).status, 0);
    EXPECT_FALSE(fs::exists(boxed));

    // The global domain only when the application's settings allow it, with any value.
    const fs::path global = prefs / ".GlobalPreferences.plist";
    auto refused = run({"delete", "NSGlobalDomain"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "orvendalctl: the global domain is deleted only when the application's settings hold "
              "AllowGlobalDomainDeletion\n");
    EXPECT_TRUE(fs::exists(global));
    ASSERT_EQ(
        run({"write", "com.veltran.app.orvendal", "AllowGlobalDomainDeletion", "false", "--type", "boolean"}).status,
        0);
    ASSERT_EQ(run({"delete", "NSGlobalDomain"}).status, 0);
    EXPECT_FALSE(fs::exists(global));
    EXPECT_FALSE(fs::exists(system / ".GlobalPreferences.plist"));

    // Telling the two forms apart.
    EXPECT_EQ(run({"delete", "com.example.notes", "--scope", "user"}).status, 2);
    EXPECT_EQ(run({"delete", "a", "b", "c"}).status, 2);
    EXPECT_EQ(run({"delete", ""}).status, 2);
    EXPECT_TRUE(fs::exists(prefs / "com.example.notes.plist"));
}

namespace {

// The all-users folder refuses the plain write (injected: the tests run as root), and the
// authorised write runs a stand-in of the helper.
class AuthorisedCommands : public EngineCommands {
protected:
    void SetUp() override {
        EngineCommands::SetUp();
        systemFolder = tree / "Library" / "Preferences";
        tools = dir / "tools";
        fs::create_directories(tools);
        goodTool = script("good-tool", "echo run >> \"$(dirname \"$0\")/runs\"\ncat > \"$5\"\n");
        refusingTool = script("refusing-tool",
                              "echo run >> \"$(dirname \"$0\")/runs\"\ncat >/dev/null\n"
                              "echo 'Not authorized.' >&2\nexit 127\n");
    }
    void TearDown() override {
        ctl::setEngineConfigurationHook({});
        EngineCommands::TearDown();
    }
    fs::path script(const std::string& name, const std::string& body) {
        const fs::path path = tools / name;
        EXPECT_TRUE(writeFileAtomically(path, "#!/bin/sh\n" + body));
        fs::permissions(path, fs::perms(0755));
        return path;
    }
    void useTool(const fs::path& tool) {
        const fs::path refused = systemFolder;
        ctl::setEngineConfigurationHook([tool, refused](TRVFileAccessUserDefaults::Configuration& c) {
            c.writeFile = [refused](const fs::path& p, std::string_view b) -> FileResult {
                if (p.parent_path() == refused)
                    return {false, EACCES, p.string() + ": Permission denied", {}};
                return writeFileAtomically(p, b);
            };
            c.removeFile = [refused](const fs::path& p) -> FileResult {
                if (p.parent_path() == refused)
                    return {false, EACCES, p.string() + ": Permission denied", {}};
                return fs::remove(p) ? FileResult{true, 0, {}, {}} : FileResult{false, ENOENT, p.string(), {}};
            };
            c.makePrivilegedFileWriter = [tool] {
                TRVPrivilegedFileWriter::Configuration w;
                w.toolPath = tool;
                w.elevation = TRVPrivilegedFileWriter::Elevation::Direct;
                return TRVPrivilegedFileWriter::init(w);
            };
        });
    }
    long runs() {
        const std::string text = bytes(tools / "runs");
        return std::count(text.begin(), text.end(), '\n');
    }

    fs::path systemFolder, tools, goodTool, refusingTool;
};

}  // namespace

TEST_F(AuthorisedCommands, WriteAndDeleteFallBackToTheAuthorisedWrite) {
    useTool(goodTool);
    const fs::path file = systemFolder / "com.example.editor.plist";
    auto w = run({"write", "com.example.editor", "Managed", "yes", "--scope", "system"});
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(bytes(file).substr(0, 8), "bplist00");
    EXPECT_EQ(run({"read", "com.example.editor", "Managed", "--scope", "system"}).out, value("<string>yes</string>"));

    ASSERT_EQ(run({"delete", "com.example.editor", "Managed", "--scope", "system"}).status, 0);
    EXPECT_EQ(runs(), 2);
    // The whole domain: this user's files go, the all-users file keeps an empty dictionary.
    auto d = run({"delete", "com.example.editor"});
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(runs(), 3);
    EXPECT_FALSE(fs::exists(prefs / "com.example.editor.plist"));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(run({"read", "com.example.editor", "--scope", "system"}).out, value("<dict>\n</dict>"));
}

TEST_F(AuthorisedCommands, RefusedOrMissingAuthorisationChangesNothing) {
    const fs::path file = systemFolder / "com.example.editor.plist";
    const std::string before = bytes(file);
    useTool(refusingTool);
    auto w = run({"write", "com.example.editor", "Managed", "yes", "--scope", "system"});
    EXPECT_EQ(w.status, 1);
    EXPECT_NE(w.err.find("orvendalctl: refusing-tool: 'Not authorized.\n'\n"), std::string::npos) << w.err;
    EXPECT_NE(w.err.find("orvendalctl: " + file.string() +
                         ": The file \u201Ccom.example.editor.plist\u201D could "
                         "not be written with administrator rights"),
              std::string::npos)
        << w.err;
    EXPECT_EQ(runs(), 1);  // asked once: the refused change is not tried again when the engine ends
    EXPECT_EQ(bytes(file), before);

    // Deleting the domain: this user's files go, the refused all-users file stays as it was.
    auto d = run({"delete", "com.example.editor"});
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(runs(), 2);
    EXPECT_FALSE(fs::exists(prefs / "com.example.editor.plist"));
    EXPECT_EQ(bytes(file), before);

    useTool(tools / "missing-tool");
    auto m = run({"delete", "com.example.editor", "AllowPlugins", "--scope", "system"});
    EXPECT_EQ(m.status, 1);
    EXPECT_NE(m.err.find("Writing with administrator rights is not supported here"), std::string::npos) << m.err;
    EXPECT_EQ(bytes(file), before);
}

TEST_F(EngineCommands, InfoPrintsTheInspectorsRowsAndDomainsLongTheApplications) {
    const std::string host = std::string(kHost);
    auto r = run({"info", "com.example.sandboxed"});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path container = home / "Library" / "Containers" / "com.example.sandboxed" / "Data" / "Library" /
                               "Preferences";
    // Three rows in the inspector's order; a file that does not exist has no date.
    std::vector<std::string> lines;
    for (std::size_t at = 0, next; (next = r.out.find('\n', at)) != std::string::npos; at = next + 1)
        lines.push_back(r.out.substr(at, next - at));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "current user\tthis computer\t0\t\t" +
                            (container / "ByHost" / ("com.example.sandboxed." + host + ".plist")).string());
    EXPECT_EQ(lines[1].rfind("current user\tall computers\t2\t", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("Z\t" + (container / "com.example.sandboxed.plist").string()), std::string::npos);
    EXPECT_EQ(lines[2], "all users\tthis computer\t0\t\t" +
                            (tree / "Library" / "Preferences" / "com.example.sandboxed.plist").string());
    EXPECT_EQ(run({"info"}).status, 2);

    auto d = run({"domains", "--long"});
    ASSERT_EQ(d.status, 0) << d.err;
    // Bundles in Applications, one folder below it and the user's own; the display name first.
    for (const char* line : {"com.example.editor\tExample Editor\n", "com.example.backup\tExample Backup\n",
                             "com.example.music\tExample Music\n", "com.example.weather\tExample Weather\n",
                             "org.example.chess\tExample Chess\n", "NSGlobalDomain\t- All Applications -\n",
                             "com.example.notes\t\n", "com.example.syncagent\t\n"})
        EXPECT_NE(("\n" + d.out).find(std::string("\n") + line), std::string::npos) << line << d.out;
}

TEST_F(EngineCommands, AFileThatCannotBeReadIsNamedAndKeptUnlessForced) {
    const fs::path notes = prefs / "com.example.notes.plist";
    ASSERT_TRUE(writeFileAtomically(notes, "junk {"));
    auto r = run({"read", "com.example.notes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("orvendalctl: " + notes.string() + ": could not be read (not a property list: ", 0), 0u)
        << r.err;

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"write", "com.example.notes", "NewKey", "v"},
             {"delete", "com.example.notes", "Theme"},
             {"delete", "com.example.notes"}}) {
        auto refused = run(args);
        EXPECT_EQ(refused.status, 1) << args.size();
        EXPECT_NE(refused.err.find(notes.string() + ": could not be read"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
        EXPECT_EQ(bytes(notes), "junk {");
    }

    auto forced = run({"write", "com.example.notes", "NewKey", "v", "--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(run({"read", "com.example.notes"}).out, value("<dict>\n\t<key>NewKey</key>\n\t<string>v</string>\n</dict>"));

    ASSERT_TRUE(writeFileAtomically(notes, "junk {"));
    auto deleted = run({"delete", "com.example.notes", "--force"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_FALSE(fs::exists(notes));
}

TEST_F(EngineCommands, ValuesFromAFileAndOddNamesOnOneLine) {
    const std::string big(300 * 1024, 'x');  // more than one command-line argument may hold
    ASSERT_TRUE(writeFileAtomically(dir / "big.txt", big));
    auto w = run({"write", "com.example.notes", "Big", "--value-file", (dir / "big.txt").string()});
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(run({"read", "com.example.notes", "Big"}).out, value("<string>" + big + "</string>"));
    ASSERT_TRUE(writeFileAtomically(dir / "n.txt", "42\n"));
    ASSERT_EQ(run({"write", "com.example.notes", "N", "--value-file", (dir / "n.txt").string(), "--type", "integer"})
                  .status,
              0);
    EXPECT_EQ(run({"read", "com.example.notes", "N"}).out, value("<integer>42</integer>"));
    EXPECT_EQ(run({"write", "com.example.notes", "N", "1", "--value-file", (dir / "n.txt").string()}).status, 2);
    EXPECT_EQ(run({"write", "com.example.notes", "N", "--value-file", (dir / "none.txt").string()}).status, 1);

    fs::copy_file(prefs / "com.example.notes.plist", prefs / "odd\nname\\\x01.plist");
    auto d = run({"domains"});
    EXPECT_NE(d.out.find("\nodd\\nname\\\\\\x01\n"), std::string::npos) << d.out;
}

TEST_F(EngineCommands, AFifoInTheTreeStopsNoCommand) {
    ASSERT_EQ(::mkfifo((prefs / "x.plist").c_str(), 0644), 0);
    fs::remove(prefs / ".GlobalPreferences.plist");
    ASSERT_EQ(::mkfifo((prefs / ".GlobalPreferences.plist").c_str(), 0644), 0);
    auto d = run({"domains"});
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.out.find("\nx\n"), std::string::npos);
    auto r = run({"read", "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    auto w = run({"watch", "--timeout", "0.2"});
    EXPECT_EQ(w.status, 0) << w.err;
}
