#include <gtest/gtest.h>

#include <map>

#include "EngineTestSupport.h"
#include "engine/PreferenceTree.h"

using namespace orv;
using namespace orv::test;

namespace {

PreferenceTree::EnvironmentLookup lookupIn(std::map<std::string, std::string> values) {
    return [values](const char* name) -> std::optional<std::string> {
        auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    };
}

}  // namespace

TEST(PreferenceTreeTest, OptionsThenEnvironmentThenTheAppsOwnTree) {
    TempTree t;
    const fs::path other = t.root() / "other";
    fs::create_directories(other / "Users" / "kim");
    std::string message;

    auto fromOptions = PreferenceTree::resolve(
        {t.home().string() + "/./", t.root(), "8e5c2b1a3d4f4a6b9c7d0e1f2a3b4c5d"}, &message,
        lookupIn({{"ORVENDAL_HOME", (other / "Users" / "kim").string()}, {"ORVENDAL_SYSTEM_ROOT", other.string()}}));
    ASSERT_TRUE(fromOptions) << message;
    EXPECT_EQ(fromOptions->home, t.home());
    EXPECT_EQ(fromOptions->systemRoot, t.root());
    EXPECT_EQ(fromOptions->hostIdentifier, std::string(kHost));
    EXPECT_EQ(fromOptions->userName, "jo");
    EXPECT_EQ(fromOptions->system("/Library/Preferences"), t.root() / "Library" / "Preferences");

    auto fromEnvironment = PreferenceTree::resolve({}, &message,
                                                   lookupIn({{"ORVENDAL_HOME", (other / "Users" / "kim").string()},
                                                             {"ORVENDAL_SYSTEM_ROOT", other.string()},
                                                             {"ORVENDAL_HOST_ID", kOtherHost}}));
    ASSERT_TRUE(fromEnvironment) << message;
    EXPECT_EQ(fromEnvironment->home, other / "Users" / "kim");
    EXPECT_EQ(fromEnvironment->systemRoot, other);
    EXPECT_EQ(fromEnvironment->hostIdentifier, std::string(kOtherHost));
    EXPECT_EQ(fromEnvironment->userName, "kim");

    const fs::path data = t.root() / "xdg";
    auto own = PreferenceTree::resolve({}, &message, lookupIn({{"XDG_DATA_HOME", data.string()}}));
    ASSERT_TRUE(own) << message;
    EXPECT_EQ(own->home, data / "orvendal" / "home");
    EXPECT_EQ(own->systemRoot, data / "orvendal" / "system");
    EXPECT_FALSE(own->hostIdentifier);
    EXPECT_TRUE(fs::is_directory(data / "orvendal" / "home" / "Library" / "Preferences"));
    EXPECT_TRUE(fs::is_directory(data / "orvendal" / "system" / "Library" / "Preferences"));

    auto fromHome = PreferenceTree::resolve({}, &message, lookupIn({{"HOME", (t.root() / "h").string()}}));
    ASSERT_TRUE(fromHome) << message;
    EXPECT_EQ(fromHome->home, t.root() / "h" / ".local" / "share" / "orvendal" / "home");

    // A given home with the default system root: only the system part of the own tree is made.
    auto mixed =
        PreferenceTree::resolve({t.home(), {}, {}}, &message, lookupIn({{"XDG_DATA_HOME", (t.root() / "m").string()}}));
    ASSERT_TRUE(mixed) << message;
    EXPECT_EQ(mixed->home, t.home());
    EXPECT_FALSE(fs::exists(t.root() / "m" / "orvendal" / "home"));
}

TEST(PreferenceTreeTest, BadInputIsReported) {
    TempTree t;
    std::string message;
    EXPECT_FALSE(PreferenceTree::resolve({t.root() / "missing", t.root(), {}}, &message, lookupIn({})));
    EXPECT_EQ(message, (t.root() / "missing").string() + ": no such folder");
    EXPECT_FALSE(PreferenceTree::resolve({t.home(), t.root(), "not-a-uuid"}, &message, lookupIn({})));
    EXPECT_NE(message.find("'not-a-uuid' is no host identifier"), std::string::npos);
    EXPECT_FALSE(PreferenceTree::resolve({t.home(), t.root(), {}}, &message, lookupIn({{"ORVENDAL_HOST_ID", "x"}})));
}

// The network address older systems name ByHost files with is taken in any case, from the
// options and from the environment, and kept in lower case.
TEST(PreferenceTreeTest, ANetworkAddressIsAHostIdentifier) {
    TempTree t;
    std::string message;
    auto fromOptions = PreferenceTree::resolve({t.home(), t.root(), "001B63AFF4C4"}, &message, lookupIn({}));
    ASSERT_TRUE(fromOptions) << message;
    EXPECT_EQ(fromOptions->hostIdentifier, std::string("001b63aff4c4"));
    auto fromEnvironment =
        PreferenceTree::resolve({t.home(), t.root(), {}}, &message, lookupIn({{"ORVENDAL_HOST_ID", "001b63Aff4c4"}}));
    ASSERT_TRUE(fromEnvironment) << message;
    EXPECT_EQ(fromEnvironment->hostIdentifier, std::string("001b63aff4c4"));
}
