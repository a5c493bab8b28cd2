#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/PreferenceFind.h"

namespace orv {
namespace {

using namespace orv::test;

TEST(OneLineForm, EveryKindOfValue) {
    PlistArray list{PlistValue::integer(1), PlistValue::string("a\nb"), PlistValue::boolean(false)};
    PlistDictionary nested;
    nested.setObject(PlistValue::array(PlistArray{PlistValue::real(0.5)}), "k");
    nested.setObject(PlistValue::string("v"), "l");
    struct Case {
        PlistValue value;
        std::optional<std::string> dot, comma;
    };
    const Case cases[] = {
        {PlistValue(), "", ""},
        {PlistValue::data(PlistData{}), "", ""},
        {PlistValue::date(0), "", ""},
        {PlistValue::string("two\nlines"), "two lines", "two lines"},
        {PlistValue::boolean(true), "1", "1"},
        {PlistValue::real(0.5), "0.5", "0,5"},
        {PlistValue::integer(1234567), "1.23457e+06", "1,23457e+06"},
        {PlistValue::unsignedInteger(18446744073709551615ull), "1.84467e+19", "1,84467e+19"},
        {PlistValue::array(list), " 1 a b 0", " 1 a b 0"},
        {PlistValue::dictionary(nested), " k  0.5 l v", " k  0,5 l v"},
        {PlistValue::uid(3), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oneLineStringForPreferenceValue(c.value, "."), c.dot) << describe(c.value);
        EXPECT_EQ(oneLineStringForPreferenceValue(c.value, ","), c.comma) << describe(c.value);
    }
}

TEST(OneLineForm, SharedContainersAreCutAtTheBudget) {
    // Every level holds the one below twice: 2^60 copies of the text if flattened in full.
    PlistValue level = PlistValue::array(PlistArray{PlistValue::string(std::string(100, 'x'))});
    for (int i = 0; i < 60; ++i)
        level = PlistValue::array(PlistArray{level, level});
    const auto line = oneLineStringForPreferenceValue(level, ".", 1 << 16);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), std::size_t(1) << 16);
}

class FinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        writePlist(tree.userPrefs() / "b.example.plist",
                   dict({{"Color", PlistValue::string("red")},
                         {"RedShift", PlistValue::integer(1)},
                         {"Updated", PlistValue::date(1000)},
                         {"Blob", PlistValue::data(PlistData{'r', 'e', 'd'})},
                         {"Note", PlistValue::string("two\nwords")}}));
        writePlist(tree.byHost() / (std::string("b.example.") + kHost + ".plist"),
                   dict({{"redness", PlistValue::boolean(true)}}));
        writePlist(tree.systemPrefs() / "A.example.plist", dict({{"Mode", PlistValue::string("Reduced")}}));
        writeBytes(tree.userPrefs() / "c.broken.plist", "<plist><dict><key>red</key>");
        writeBytes(tree.userPrefs() / "d.array.plist",
                   "<plist version=\"1.0\"><array><string>red</string></array></plist>");
        engine = tree.engine();
    }
    std::vector<std::string> run(const std::string& text, PreferenceFindOptions options = {}) {
        PreferenceFinder finder(*engine, text, options);
        std::vector<std::string> hits;
        while (!finder.atEnd())
            if (auto result = finder.searchNextDomain())
                for (const auto& entry : result->entries)
                    hits.push_back(result->domain + " " + entry.key + "=" + entry.value);
        return hits;
    }
    TempTree tree;
    std::unique_ptr<TRVFileAccessUserDefaults> engine;
};

TEST_F(FinderTest, ScopesCaseAndAnchorOverEveryListedDomain) {
    using V = std::vector<std::string>;
    // Domains in the list's order, their files in search-path order (this computer first), in
    // each file the keys and then the values.
    EXPECT_EQ(run("red"), (V{"A.example Mode=Reduced", "b.example redness=1", "b.example RedShift=1",
                             "b.example Color=red"}));
    EXPECT_EQ(run("red", {1, true, 0, "."}), (V{"b.example redness=1", "b.example RedShift=1"}));
    EXPECT_EQ(run("red", {2, true, 0, "."}), (V{"A.example Mode=Reduced", "b.example Color=red"}));
    EXPECT_EQ(run("Red", {0, false, 0, "."}), (V{"A.example Mode=Reduced", "b.example RedShift=1"}));
    EXPECT_EQ(run("RED", {0, true, 1, "."}), (V{"A.example Mode=Reduced", "b.example redness=1",
                                                "b.example RedShift=1", "b.example Color=red"}));
    EXPECT_EQ(run("shift", {0, true, 1, "."}), V{});
    // A key whose value matches too gives two hits.
    writePlist(tree.userPrefs() / "e.twice.plist", dict({{"red", PlistValue::string("red")}}));
    EXPECT_EQ(run("red", {0, true, 0, "."}).size(), 6u);
    // Dates and data are found by their keys only; a line feed reads as a blank.
    EXPECT_EQ(run("Updated"), V{"b.example Updated="});
    EXPECT_EQ(run("1000", {2, true, 0, "."}), V{});
    EXPECT_EQ(run("two words"), V{"b.example Note=two words"});
    EXPECT_EQ(run("1", {2, true, 0, "."}), (V{"b.example redness=1", "b.example RedShift=1"}));
}

TEST_F(FinderTest, ReadsTheFilesNotTheCacheAndPassesOverWhatItCannotRead) {
    // The engine's cache holds a value the file does not: the search sees the file.
    engine->setValue(PlistValue::string("cached red"), "Cached", "b.example", false, true);
    EXPECT_EQ(run("cached"), std::vector<std::string>{});
    // A deep value in one file does not stop the others.
    std::string deep = "<plist version=\"1.0\"><dict><key>deep</key>";
    for (int i = 0; i < 600; ++i)
        deep += "<array>";
    deep += "<string>red</string>";
    for (int i = 0; i < 600; ++i)
        deep += "</array>";
    deep += "</dict></plist>";
    writeBytes(tree.userPrefs() / "a.deep.plist", deep);
    const auto hits = run("Reduced");
    EXPECT_EQ(hits, std::vector<std::string>{"A.example Mode=Reduced"});
}

}  // namespace
}  // namespace orv
