#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/PreferenceSearchPathSource.h"
#include "engine/SearchPathEnrichedObject.h"
#include "engine/SettingsStore.h"
#include "engine/TRVPropertyListSearchPathEnrichedNode.h"
#include "platform/Localized.h"
#include "platform/Log.h"
#include "platform/TextCompare.h"

using namespace orv;
using namespace orv::test;

namespace {

constexpr const char* D = "com.example.editor";
using Type = PreferenceSearchPathSource::Type;

class SearchPath : public ::testing::Test {
protected:
    void SetUp() override {
        store.registerDefaults(dict({{"C", PlistValue::integer(4)}}));
        config = t.configuration();
        config.settings = &store;
    }
    std::unique_ptr<TRVFileAccessUserDefaults> engine() { return TempTree::engine(config); }

    fs::path userFile(const std::string& d = D) const { return t.userPrefs() / (d + ".plist"); }
    fs::path hostFile(const std::string& d = D) const { return t.byHost() / (d + "." + kHost + ".plist"); }
    fs::path systemFile(const std::string& d = D) const { return t.systemPrefs() / (d + ".plist"); }
    fs::path globalUserFile() const { return userFile(".GlobalPreferences"); }

    TempTree t;
    SettingsStore store;
    TRVFileAccessUserDefaults::Configuration config;
};

// A row as "TYPE|description|file|keys" (keys sorted, "-" for the null marker).
std::string rowText(const SearchPathEnrichedObject& row) {
    const auto& s = *row.source();
    std::string keys = "-";
    if (row.object().kind() == PlistValue::Kind::Dictionary) {
        keys.clear();
        std::vector<std::string> names;
        for (const auto& [k, v] : *row.object().dictionaryValue())
            names.push_back(k);
        std::sort(names.begin(), names.end());
        for (const auto& k : names)
            keys += (keys.empty() ? "" : ",") + k;
    }
    return std::to_string(s.type()) + "|" + s.localizedDescription().value_or("(none)") + "|" +
           (s.fileURL() ? s.fileURL()->string() : "") + "|" + keys;
}

}  // namespace

// D's user file has A = 1, the global user file A = 2 and B = 3, the registration domain C = 4.
TEST_F(SearchPath, TheExampleOfThreeSources) {
    writePlist(userFile(), dict({{"A", PlistValue::integer(1)}}));
    writePlist(globalUserFile(), dict({{"A", PlistValue::integer(2)}, {"B", PlistValue::integer(3)}}));
    auto e = engine();

    PlistDictionary effective = e->effectivePersistentDomainValuesForDomain(D);
    EXPECT_EQ(effective.count(), 3u);
    EXPECT_EQ(intOf(effective, "A"), 1);
    EXPECT_EQ(intOf(effective, "B"), 3);
    EXPECT_EQ(intOf(effective, "C"), 4);

    auto enriched = e->effectivePersistentDomainValuesSearchPathEnrichedForDomain(D);
    ASSERT_EQ(enriched.size(), 3u);
    const auto& a = enriched.at("A");
    EXPECT_TRUE(isEqual(a.object(), PlistValue::integer(1)));
    EXPECT_EQ(a.source()->type(), Type::DomainFile);
    EXPECT_EQ(*a.source()->fileURL(), userFile());
    const auto& b = enriched.at("B");
    EXPECT_EQ(b.source()->type(), Type::GlobalDomainFile);
    EXPECT_EQ(*b.source()->fileURL(), globalUserFile());
    const auto& c = enriched.at("C");
    EXPECT_EQ(c.source()->type(), Type::RegistrationDomain);
    EXPECT_FALSE(c.source()->fileURL());
    EXPECT_EQ(*c.source()->localizedDescription(), "fallback settings (Registration Domain)");
}

TEST_F(SearchPath, RowsInOrderWithNullMarkersForMissingFiles) {
    writePlist(globalUserFile(), dict({{"NSLanguageCode", PlistValue::string("de")}, {"G", PlistValue::integer(1)}}));
    writePlist(systemFile(), dict({{"S", PlistValue::integer(1)}}));
    auto e = engine();

    auto rows = e->domainValuesInSearchPathOrderForDomain(D);
    ASSERT_EQ(rows.size(), 8u);  // no argument domain: no row 1
    EXPECT_FALSE(rows[0]);       // D, this computer
    EXPECT_FALSE(rows[1]);       // D, any computer
    EXPECT_EQ(intOf(rows[2], "S"), 1);
    EXPECT_FALSE(rows[3]);
    EXPECT_EQ(intOf(rows[4], "G"), 1);
    EXPECT_FALSE(rows[5]);
    ASSERT_TRUE(rows[6]);  // the legacy keys, as the settings store gives them
    EXPECT_EQ(rows[6]->count(), 1u);
    EXPECT_TRUE(isEqual(*rows[6]->objectForKey("NSLanguageCode"), PlistValue::string("de")));
    EXPECT_EQ(intOf(rows[7], "C"), 4);

    EXPECT_EQ(e->domainValuesSearchPathEnrichedForDomain(D).size(), 8u);
    EXPECT_TRUE(e->domainValuesInSearchPathOrderForDomain("").empty());
    EXPECT_TRUE(e->domainValuesSearchPathEnrichedForDomain("").empty());
    EXPECT_TRUE(e->persistentNonGlobalDomainValuesSearchPathEnrichedForDomain("").empty());
    EXPECT_TRUE(e->effectivePersistentDomainValuesForDomain("").empty());
    EXPECT_TRUE(e->effectivePersistentDomainValuesSearchPathEnrichedForDomain("").empty());

    // The arguments come first, and win.
    store.setArguments({"-S", "7", "-Name", "abc"});
    rows = e->domainValuesInSearchPathOrderForDomain(D);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(intOf(rows[0], "S"), 7);
    EXPECT_EQ(intOf(e->effectivePersistentDomainValuesForDomain(D), "S"), 7);

    std::vector<std::string> texts;
    for (const auto& row : e->domainValuesSearchPathEnrichedForDomain(D))
        texts.push_back(rowText(row));
    const std::string user = "settings for this application, this user, ";
    const std::string global = "settings for all applications, ";
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "1|command line arguments||Name,S",
                         "2|" + user + "this computer|" + hostFile().string() + "|-",
                         "2|" + user + "any computer|" + userFile().string() + "|-",
                         "2|settings for this application, any user, this computer|" + systemFile().string() + "|S",
                         "3|" + global + "this user, this computer|" + hostFile(".GlobalPreferences").string() + "|-",
                         "3|" + global + "this user, any computer|" + globalUserFile().string() + "|G,NSLanguageCode",
                         "3|" + global + "any user, this computer|" + systemFile(".GlobalPreferences").string() + "|-",
                         "4|legacy language settings||NSLanguageCode",
                         "5|fallback settings (Registration Domain)||C",
                     }));

    // Without a settings store the rows of the application are there, but empty.
    config.settings = nullptr;
    auto bare = engine();
    rows = bare->domainValuesInSearchPathOrderForDomain(D);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_TRUE(rows[6]->empty());
    EXPECT_TRUE(rows[7]->empty());
}

TEST_F(SearchPath, HigherSourcesWinAndLowOnesStillCount) {
    writePlist(hostFile(), dict({{"K", PlistValue::string("byhost")}}));
    writePlist(userFile(), dict({{"K", PlistValue::string("user")}, {"U", PlistValue::integer(1)}}));
    writePlist(systemFile(), dict({{"K", PlistValue::string("system")}, {"Sys", PlistValue::integer(1)}}));
    writePlist(t.systemPrefs() / ".GlobalPreferences.plist", dict({{"Low", PlistValue::integer(1)}}));
    auto e = engine();
    auto effective = e->effectivePersistentDomainValuesSearchPathEnrichedForDomain(D);
    EXPECT_TRUE(isEqual(effective.at("K").object(), PlistValue::string("byhost")));
    EXPECT_EQ(*effective.at("K").source()->fileURL(), hostFile());
    EXPECT_FALSE(effective.at("K").source()->isFileBasedForAnyHost());
    EXPECT_EQ(*effective.at("U").source()->fileURL(), userFile());
    EXPECT_TRUE(effective.at("Sys").source()->isFileBasedForAnyUser());
    EXPECT_TRUE(effective.at("Low").source()->isFileBasedForGlobalDomain());
    // The values of one source share that source.
    writePlist(userFile("x"), dict({{"P", PlistValue::integer(1)}, {"Q", PlistValue::integer(2)}}));
    auto x = e->effectivePersistentDomainValuesSearchPathEnrichedForDomain("x");
    EXPECT_EQ(x.at("P").source(), x.at("Q").source());
}

TEST_F(SearchPath, GlobalDomainSourcesAndSandboxedFiles) {
    auto e = engine();
    auto rows = e->domainValuesSearchPathEnrichedForDomain(kNSGlobalDomain);
    ASSERT_EQ(rows.size(), 8u);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].source()->type(), Type::GlobalDomainFile);
        EXPECT_EQ(rows[i].source()->localizedDescription()->rfind("settings for all applications", 0), 0u);
        EXPECT_EQ(*rows[i].source()->fileURL(), *rows[i < 3 ? i + 3 : i - 3].source()->fileURL());
    }

    // A sandboxed domain's own files are in its container.
    const std::string boxed = "com.example.boxed";
    writePlist(t.container(boxed) / (boxed + ".plist"), dict({{"In", PlistValue::integer(1)}}));
    auto files = e->persistentNonGlobalDomainValuesSearchPathEnrichedForDomain(boxed);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(*files[1].source()->fileURL(), t.container(boxed) / (boxed + ".plist"));
    EXPECT_TRUE(files[1].source()->isFileBasedForAnyHost());
    EXPECT_FALSE(files[1].source()->isFileBasedForAnyUser());
    EXPECT_EQ(*files[1].source()->localizedDescription(), "settings for this application, this user, any computer");
    EXPECT_EQ(intOf(*files[1].object().dictionaryValue(), "In"), 1);
    EXPECT_EQ(*files[2].source()->fileURL(), systemFile(boxed));  // all users: no container
}

TEST_F(SearchPath, ScopeWordingsAndDescriptions) {
    auto e = engine();
    struct Case {
        fs::path file;
        std::string description;
        bool anyUser, anyHost, global;
    };
    const Case cases[] = {
        {userFile(), "settings for this application, this user, any computer", false, true, false},
        {t.systemPrefs() / ".GlobalPreferences.plist", "settings for all applications, any user, this computer", true,
         false, true},
        {hostFile(), "settings for this application, this user, this computer", false, false, false},
        {globalUserFile(), "settings for all applications, this user, any computer", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        PreferenceSearchPathSource source(e.get());
        source.setType(Type::DomainFile);
        source.setFileURL(c.file);
        EXPECT_EQ(*source.localizedDescription(), c.description);
        EXPECT_EQ(source.isFileBasedForAnyUser(), c.anyUser);
        EXPECT_EQ(source.isFileBasedForAnyHost(), c.anyHost);
        EXPECT_EQ(source.isFileBasedForGlobalDomain(), c.global);
        EXPECT_EQ(source.description(), "PreferenceSearchPathSource: from file '" + c.file.string() + "'\n");
        source.setType(Type::GlobalDomainFile);
        EXPECT_EQ(*source.localizedDescription(), c.description);  // the words follow the file, not the type
        EXPECT_EQ(source.description(), "PreferenceSearchPathSource: type 3\n");
    }

    // An address outside the preference folders keeps the address and sets no flag.
    PreferenceSearchPathSource outside(e.get());
    outside.setIsFileBasedForAnyUser(true);
    outside.setFileURL(t.home() / "Documents" / "x.plist");
    EXPECT_EQ(*outside.fileURL(), t.home() / "Documents" / "x.plist");
    EXPECT_FALSE(outside.isFileBasedForAnyUser() || outside.isFileBasedForAnyHost() ||
                 outside.isFileBasedForGlobalDomain());
    // Another computer's ByHost file does not map either.
    outside.setFileURL(t.byHost() / (std::string(D) + "." + kOtherHost + ".plist"));
    EXPECT_FALSE(outside.isFileBasedForAnyHost() || outside.isFileBasedForAnyUser());
    outside.setFileURL(std::nullopt);
    EXPECT_FALSE(outside.fileURL());

    PreferenceSearchPathSource unset;
    EXPECT_EQ(unset.type(), Type::Unset);
    EXPECT_FALSE(unset.localizedDescription());
    EXPECT_EQ(unset.description(), "PreferenceSearchPathSource: type 0\n");
    unset.setType(6);
    EXPECT_FALSE(unset.localizedDescription());
    unset.setType(Type::DomainFile);
    EXPECT_EQ(unset.description(), "PreferenceSearchPathSource: from file '(null)'\n");
    EXPECT_EQ(*PreferenceSearchPathSource::make(Type::CommandLineArguments)->localizedDescription(),
              "command line arguments");
    EXPECT_EQ(*PreferenceSearchPathSource::make(Type::LegacyLanguageSettings)->localizedDescription(),
              "legacy language settings");

    // The parts are looked up, the pattern is not.
    auto previous = setLocalizationHook(
        [](std::string_view, std::string_view english) { return "<" + std::string(english) + ">"; });
    PreferenceSearchPathSource translated(e.get());
    translated.setType(Type::DomainFile);
    translated.setFileURL(userFile());
    EXPECT_EQ(*translated.localizedDescription(), "<settings for this application>, <this user>, <any computer>");
    setLocalizationHook(previous);
}

TEST_F(SearchPath, LegacyKeysInTheirOrderAndTheApplicationsEffectiveValues) {
    writePlist(globalUserFile(), dict({{"NSParentContext", PlistValue::string("p")},
                                       {"NSAMPMDesignation", PlistValue::string("am")},
                                       {"Unrelated", PlistValue::integer(1)}}));
    store.registerApplicationDefaults();
    store.registerDefaults(dict({{"NSCurrencySymbol", PlistValue::string("€")}}));
    store.setArguments({"-NSDecimalSeparator", ","});
    auto e = engine();
    PlistDictionary legacy = e->legacyDomainForLanguages();
    std::vector<std::string> keys;
    for (const auto& [k, v] : legacy)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"NSAMPMDesignation", "NSCurrencySymbol", "NSDecimalSeparator",
                                              "NSParentContext"}));

    // The application's own domain over its whole search path: registered defaults and
    // arguments included.
    writePlist(userFile("com.veltran.app.orvendal"), dict({{kDateFormatStyleKey, PlistValue::integer(1)}}));
    e->resetUnsynchronizedChangesForDomain("com.veltran.app.orvendal");
    EXPECT_EQ(e->integerForKey(kDateFormatStyleKey), 1);
    EXPECT_TRUE(e->objectForKey(kDisablePrivilegedAccessKey));
    EXPECT_FALSE(e->boolForKey(kDisablePrivilegedAccessKey));
    EXPECT_FALSE(e->objectForKey(kAllowGlobalDomainDeletionKey));
    EXPECT_EQ(*e->stringForKey("NSDecimalSeparator"), ",");
    EXPECT_EQ(e->integerForKey("Unrelated"), 1);
}

TEST(SearchPathEnrichedNode, SourcesOnTheWrappedValuesOnly) {
    auto file = PreferenceSearchPathSource::make(PreferenceSearchPathSource::DomainFile);
    auto registration = PreferenceSearchPathSource::make(PreferenceSearchPathSource::RegistrationDomain);
    SearchPathEnrichedDictionary effective;
    effective["b"] = SearchPathEnrichedObject::object(PlistValue::integer(1), file);
    effective["A"] = SearchPathEnrichedObject::object(
        PlistValue::dictionary(dict({{"inner", PlistValue::array({PlistValue::string("x")})}})), registration);

    auto root = TRVPropertyListSearchPathEnrichedNode::initWithSearchPathEnrichedPropertyList(effective);
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->source());
    ASSERT_EQ(root->countOfChildren(), 2u);
    root->sortDictionaryContentByKeysUsingSelector(caseInsensitiveCompare);
    auto a = std::dynamic_pointer_cast<TRVPropertyListSearchPathEnrichedNode>(root->objectInChildrenAtIndex(0));
    auto b = std::dynamic_pointer_cast<TRVPropertyListSearchPathEnrichedNode>(root->objectInChildrenAtIndex(1));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->key(), "A");
    EXPECT_EQ(a->source(), registration);
    EXPECT_EQ(b->source(), file);
    EXPECT_TRUE(isEqual(b->value(), PlistValue::integer(1)));
    // Nested plain values are nodes of the same class without a source.
    auto inner = std::dynamic_pointer_cast<TRVPropertyListSearchPathEnrichedNode>(a->objectInChildrenAtIndex(0));
    ASSERT_TRUE(inner);
    EXPECT_FALSE(inner->source());
    auto leaf = std::dynamic_pointer_cast<TRVPropertyListSearchPathEnrichedNode>(inner->objectInChildrenAtIndex(0));
    ASSERT_TRUE(leaf);
    EXPECT_FALSE(leaf->source());
    EXPECT_EQ(leaf->indexPath(), (IndexPath{0, 0, 0, 0}));
    EXPECT_EQ(root->description().rfind("TRVPropertyListSearchPathEnrichedNode<", 0), 0u);
    EXPECT_TRUE(isEqual(root->propertyListRepresentation(),
                        PlistValue::dictionary(dict({{"A", effective["A"].object()}, {"b", PlistValue::integer(1)}}))));
}

TEST(SearchPathEnrichedNode, NestedSourcesAndValuesThatCannotBeNodes) {
    using List = SearchPathEnrichedPropertyList;
    auto outer = PreferenceSearchPathSource::make(PreferenceSearchPathSource::GlobalDomainFile);
    auto innerSource = PreferenceSearchPathSource::make(PreferenceSearchPathSource::CommandLineArguments);
    // An enriched array inside a wrapped value: every level keeps its own source.
    List nested = List::wrapped(
        List::array({List(SearchPathEnrichedObject(PlistValue::string("x"), innerSource)), List(PlistValue::real(1))}),
        outer);
    auto root = TRVPropertyListSearchPathEnrichedNode::initWithSearchPathEnrichedPropertyList(
        List::dictionary({{"k", nested}}));
    ASSERT_TRUE(root);
    auto k = std::dynamic_pointer_cast<TRVPropertyListSearchPathEnrichedNode>(root->objectInChildrenAtIndex(0));
    EXPECT_EQ(k->source(), outer);
    auto first = std::dynamic_pointer_cast<TRVPropertyListSearchPathEnrichedNode>(k->objectInChildrenAtIndex(0));
    auto second = std::dynamic_pointer_cast<TRVPropertyListSearchPathEnrichedNode>(k->objectInChildrenAtIndex(1));
    EXPECT_EQ(first->source(), innerSource);
    EXPECT_FALSE(second->source());

    // A wrapped wrapped value: the innermost source supplied it.
    auto twice = TRVPropertyListSearchPathEnrichedNode::initWithSearchPathEnrichedPropertyList(
        List::wrapped(List(SearchPathEnrichedObject(PlistValue::integer(1), innerSource)), outer));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->source(), innerSource);

    // No node: the null marker among the rows, a value of no property-list kind, a key twice.
    auto marker = SearchPathEnrichedObject(PlistValue(), outer);
    EXPECT_FALSE(TRVPropertyListSearchPathEnrichedNode::initWithSearchPathEnrichedPropertyList(
        std::vector<SearchPathEnrichedObject>{SearchPathEnrichedObject(PlistValue::integer(1), outer), marker}));
    EXPECT_FALSE(
        TRVPropertyListSearchPathEnrichedNode::initWithSearchPathEnrichedPropertyList(List(PlistValue::uid(3))));
    EXPECT_FALSE(TRVPropertyListSearchPathEnrichedNode::initWithSearchPathEnrichedPropertyList(
        List::dictionary({{"k", List(PlistValue::integer(1))}, {"k", List(PlistValue::integer(2))}})));

    // The rows of a search path as a tree: one array element per row, each with its source.
    TempTree t;
    SettingsStore store;
    auto c = t.configuration();
    c.settings = &store;
    writePlist(t.userPrefs() / "d.plist", dict({{"A", PlistValue::integer(1)}}));
    auto e = TempTree::engine(c);
    auto rows = e->persistentNonGlobalDomainValuesSearchPathEnrichedForDomain("d");
    rows.erase(rows.begin());  // the ByHost row is a null marker
    rows.pop_back();
    auto tree = TRVPropertyListSearchPathEnrichedNode::initWithSearchPathEnrichedPropertyList(rows);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->countOfChildren(), 1u);
    auto row = std::dynamic_pointer_cast<TRVPropertyListSearchPathEnrichedNode>(tree->objectInChildrenAtIndex(0));
    EXPECT_EQ(*row->source()->fileURL(), t.userPrefs() / "d.plist");
}
