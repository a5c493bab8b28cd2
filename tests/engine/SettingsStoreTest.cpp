#include "engine/SettingsStore.h"

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/Log.h"

using namespace orv;
using namespace orv::test;

namespace {

constexpr const char* kApp = "com.veltran.app.orvendal";

PlistValue strings(std::initializer_list<const char*> items) {
    PlistArray a;
    for (const char* s : items)
        a.push_back(PlistValue::string(s));
    return PlistValue::array(std::move(a));
}

}  // namespace

TEST(SettingsStoreArguments, ValuesAreReadAsNumbersOrOpenStepText) {
    struct Case {
        const char* text;
        PlistValue expected;
    };
    PlistDictionary kv;
    kv.setObject(PlistValue::string("v"), "k");
    const Case cases[] = {
        {"1", PlistValue::integer(1)},
        {"-5", PlistValue::integer(-5)},
        {"+7", PlistValue::integer(7)},
        {"18446744073709551615", PlistValue::unsignedInteger(18446744073709551615ull)},
        {"99999999999999999999999", PlistValue::string("99999999999999999999999")},  // no silent rounding
        {"2.5", PlistValue::real(2.5)},
        {".5", PlistValue::real(0.5)},
        {"1e3", PlistValue::real(1000)},
        {"abc", PlistValue::string("abc")},
        {"\"123\"", PlistValue::string("123")},  // quoted: stays text
        {"YES", PlistValue::string("YES")},
        {"1.5.6", PlistValue::string("1.5.6")},
        {"e5", PlistValue::string("e5")},
        {"inf", PlistValue::string("inf")},
        {"(a, 1)", strings({"a", "1"})},  // nested values stay strings
        {"{k = v;}", PlistValue::dictionary(kv)},
        {"<cafe>", PlistValue::data({0xCA, 0xFE})},
        {"a b", PlistValue::string("a b")},  // no OpenStep value: the text itself
        {"", PlistValue::string("")},
        {"\"open", PlistValue::string("\"open")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(isEqual(SettingsStore::argumentValueFromText(c.text), c.expected))
            << describe(SettingsStore::argumentValueFromText(c.text));
        // A number is never a boolean, and the kinds must match exactly.
        EXPECT_EQ(SettingsStore::argumentValueFromText(c.text).kind(), c.expected.kind());
    }
}

TEST(SettingsStoreArguments, PairsOfTheCommandLine) {
    EXPECT_FALSE(SettingsStore::argumentDomainForArguments({}));
    EXPECT_FALSE(SettingsStore::argumentDomainForArguments({"file.plist", "--home", "/x", "-", "-Dangling"}));

    auto d = SettingsStore::argumentDomainForArguments(
        {"file.plist", "-DateFormatStyle", "1", "--home", "/h", "-Name", "abc", "-Offset", "-5", "-Name", "again"});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->count(), 3u);
    EXPECT_TRUE(isEqual(*d->objectForKey("DateFormatStyle"), PlistValue::integer(1)));
    EXPECT_TRUE(isEqual(*d->objectForKey("Offset"), PlistValue::integer(-5)));
    EXPECT_TRUE(isEqual(*d->objectForKey("Name"), PlistValue::string("again")));  // the later pair wins
    EXPECT_FALSE(d->objectForKey("home"));
}

TEST(SettingsStore, RegisteredDefaultsOfTheApplication) {
    SettingsStore store;
    EXPECT_FALSE(store.objectForKey(kDateFormatStyleKey));
    store.registerApplicationDefaults();
    EXPECT_EQ(store.registrationDomain().count(), 2u);
    EXPECT_TRUE(isEqual(*store.objectForKey(kDateFormatStyleKey), PlistValue::integer(0)));
    EXPECT_TRUE(isEqual(*store.objectForKey(kDisablePrivilegedAccessKey), PlistValue::boolean(false)));
    EXPECT_FALSE(store.objectForKey(kAllowGlobalDomainDeletionKey));
    EXPECT_FALSE(store.objectForKey("TRVKeyEPList"));
    EXPECT_FALSE(store.argumentDomain());
}

TEST(SettingsStore, LookupOrderArgumentsApplicationGlobalRegistration) {
    TempTree t;
    const std::string host = std::string(".") + kHost + ".plist";
    writePlist(t.userPrefs() / ".GlobalPreferences.plist",
               dict({{"G", PlistValue::string("global user")}, {"Shared", PlistValue::string("global")}}));
    writePlist(t.systemPrefs() / ".GlobalPreferences.plist", dict({{"GS", PlistValue::string("global system")}}));
    writePlist(t.userPrefs() / (std::string(kApp) + ".plist"),
               dict({{"Shared", PlistValue::string("app user")}, {"U", PlistValue::integer(1)}}));
    writePlist(t.byHost() / (std::string(kApp) + host), dict({{"U", PlistValue::integer(2)}}));
    writePlist(t.systemPrefs() / (std::string(kApp) + ".plist"), dict({{"S", PlistValue::integer(3)}}));

    SettingsStore store;
    store.registerDefaults(dict({{"Shared", PlistValue::string("registered")},
                                 {"R", PlistValue::string("registered")},
                                 {"G", PlistValue::string("registered")}}));
    store.setArguments({"-A", "from arguments", "-U", "9"});

    // Without an engine: the arguments and the registration domain alone.
    EXPECT_EQ(*store.stringForKey("Shared"), "registered");
    EXPECT_EQ(store.integerForKey("U"), 9);

    auto c = t.configuration();
    c.settings = &store;
    {
        auto e = TempTree::engine(c);
        EXPECT_EQ(store.engine(), e.get());  // attached itself
        EXPECT_EQ(*store.stringForKey("A"), "from arguments");
        EXPECT_EQ(store.integerForKey("U"), 9);                 // arguments before the files
        EXPECT_EQ(*store.stringForKey("Shared"), "app user");   // the application's domain
        EXPECT_EQ(*store.stringForKey("G"), "global user");     // the global domain before registration
        EXPECT_EQ(*store.stringForKey("GS"), "global system");  // all of its files
        EXPECT_EQ(store.integerForKey("S"), 3);                 // all users' application file
        EXPECT_EQ(*store.stringForKey("R"), "registered");
        EXPECT_FALSE(store.objectForKey("Missing"));
        store.setArguments({});
        EXPECT_EQ(store.integerForKey("U"), 2);  // the ByHost file comes first

        PlistDictionary all = store.dictionaryRepresentation();
        EXPECT_EQ(all.count(), 6u);  // G, GS, Shared, U, S, R
        EXPECT_TRUE(isEqual(*all.objectForKey("Shared"), PlistValue::string("app user")));
        EXPECT_TRUE(isEqual(*all.objectForKey("U"), PlistValue::integer(2)));

        // A second engine leaves the store with the first.
        auto other = TempTree::engine(c);
        EXPECT_EQ(store.engine(), e.get());
    }
    EXPECT_EQ(store.engine(), nullptr);  // detached when it ended
    EXPECT_EQ(*store.stringForKey("Shared"), "registered");
}

TEST(SettingsStore, TypedReadingsConvertNumbersAndNumberText) {
    SettingsStore store;
    store.setArguments({"-Int",  "3",   "-Real", "2.75", "-Yes",  "YES", "-True", "true", "-No",     "NO",
                        "-Text", "abc", "-One",  "1",    "-Zero", "0",   "-Data", "<01>", "-Quoted", "\"42\""});
    store.registerDefaults(dict({{"Bool", PlistValue::boolean(true)}, {"Big", PlistValue::real(1e300)}}));
    struct Case {
        const char* key;
        bool b;
        std::int64_t i;
        double d;
    };
    const Case cases[] = {
        {"Int", true, 3, 3},
        {"Real", true, 2, 2.75},
        {"Yes", true, 0, 0},
        {"True", true, 0, 0},
        {"No", false, 0, 0},
        {"Text", false, 0, 0},
        {"One", true, 1, 1},
        {"Zero", false, 0, 0},
        {"Data", false, 0, 0},
        {"Quoted", true, 42, 42},
        {"Bool", true, 1, 1},
        {"Missing", false, 0, 0},
        {"Big", true, INT64_MAX, 1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.boolForKey(c.key), c.b);
        EXPECT_EQ(store.integerForKey(c.key), c.i);
        EXPECT_DOUBLE_EQ(store.doubleForKey(c.key), c.d);
    }
    EXPECT_EQ(*store.stringForKey("Text"), "abc");
    EXPECT_FALSE(store.stringForKey("Int"));
    EXPECT_TRUE(store.dataForKey("Data"));
    EXPECT_FALSE(store.arrayForKey("Data"));
}

TEST(SettingsStore, ChangesGoToTheApplicationsUserFileThroughTheEngine) {
    TempTree t;
    SettingsStore store;
    store.registerApplicationDefaults();
    {
        LogCapture log;
        EXPECT_FALSE(store.setInteger(1, kDateFormatStyleKey));  // no engine: nothing is kept
        EXPECT_EQ(store.integerForKey(kDateFormatStyleKey), 0);
        EXPECT_FALSE(store.synchronize());
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{"SettingsStore: cannot store the value for key 'DateFormatStyle' without a "
                                           "preference engine."});
    }
    auto c = t.configuration();
    c.settings = &store;
    auto e = TempTree::engine(c);
    EXPECT_TRUE(store.setInteger(1, kDateFormatStyleKey));
    EXPECT_TRUE(store.setBool(true, kDisablePrivilegedAccessKey));
    EXPECT_FALSE(store.setObject(PlistValue(), "Nothing"));
    EXPECT_EQ(store.integerForKey(kDateFormatStyleKey), 1);
    EXPECT_TRUE(store.boolForKey(kDisablePrivilegedAccessKey));
    // The returned containers are the caller's own.
    store.setObject(strings({"a"}), "List");
    store.arrayForKey("List")->arrayValue()->push_back(PlistValue::string("b"));
    EXPECT_EQ(store.arrayForKey("List")->arrayValue()->size(), 1u);

    const fs::path file = t.userPrefs() / (std::string(kApp) + ".plist");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(intOf(readPlist(file), kDateFormatStyleKey), 1);

    store.removeObjectForKey(kDateFormatStyleKey);
    EXPECT_EQ(store.integerForKey(kDateFormatStyleKey), 0);  // the registered default again
    EXPECT_TRUE(store.synchronize());
    EXPECT_FALSE(readPlist(file)->objectForKey(kDateFormatStyleKey));
}

// What start-up decides by a saved setting waits until an engine can read the settings file.
TEST(SettingsStore, CallbacksWaitForTheEngine) {
    TempTree t;
    writePlist(t.userPrefs() / (std::string(kApp) + ".plist"), dict({{"Saved", PlistValue::string("yes")}}));
    SettingsStore store;
    std::vector<std::string> seen;
    store.callWhenPersistent([&] { seen.push_back(store.stringForKey("Saved").value_or("none")); });
    EXPECT_TRUE(seen.empty());
    auto c = t.configuration();
    c.settings = &store;
    {
        auto e = TempTree::engine(c);
        EXPECT_EQ(seen, std::vector<std::string>{"yes"});
        store.callWhenPersistent([&] { seen.push_back("at once"); });
        EXPECT_EQ(seen.size(), 2u);
    }
    auto again = TempTree::engine(c);
    EXPECT_EQ(seen.size(), 2u);  // each callback runs once
}
