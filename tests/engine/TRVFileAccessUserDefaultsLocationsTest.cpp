/*
 * Tests path mapping in TRVFileAccessUserDefaults against a TempTree whose home is H and whose
 * machine-wide root is R. The tables fix the forward mapping from a scope and optional container
 * to a folder or file. They also fix getAffectedDomain's reverse mapping from a path back to the
 * same domain, scope and container, which must round-trip. Further tests cover ByHost names built
 * from the host identifier, sandbox protection and the non-global search path, link resolution
 * before writing, forced settings from Managed Preferences, value validation, scope positions and
 * the check for complete access.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "model/PlistDictionary.h"
#include "platform/Log.h"

using namespace orv;
using namespace orv::test;

namespace {

// Creates a fresh tree and engine for each test; members are initialized in declaration order, so
// t exists before e, H and R read it.
class Locations : public ::testing::Test {
protected:
    TempTree t;
    std::unique_ptr<TRVFileAccessUserDefaults> e = t.engine();
    std::string H = t.home().string();
    std::string R = t.root().string();
};

}  // namespace

TEST_F(Locations, FolderOfEachScope) {
    struct Row {
        bool anyUser, anyHost;
        std::optional<std::string> container;
        std::optional<std::string> folder;
    };
    // Any user with any host has no folder. Any user without any host always maps to R's folder,
    // whatever the container. A container name that could leave the Containers folder, such as ..
    // or one containing a separator, gives no folder.
    const std::vector<Row> rows = {
        {false, true, std::nullopt, H + "/Library/Preferences"},
        {false, false, std::nullopt, H + "/Library/Preferences/ByHost"},
        {false, true, "C", H + "/Library/Containers/C/Data/Library/Preferences"},
        {false, false, "C", H + "/Library/Containers/C/Data/Library/Preferences/ByHost"},
        {false, true, "", H + "/Library/Preferences"},  // an empty container counts as none
        {true, false, std::nullopt, R + "/Library/Preferences"},
        {true, false, "C", R + "/Library/Preferences"},  // the container is ignored
        {true, true, std::nullopt, std::nullopt},
        {true, true, "C", std::nullopt},
        {false, true, "..", std::nullopt},  // never out of the containers folder
        {false, true, "a/b", std::nullopt},
    };
    for (const auto& r : rows) {
        auto f = e->folderURLForAnyUser(r.anyUser, r.anyHost, r.container);
        // Both sides are optional strings, so a missing folder matches only nullopt; the streamed
        // text labels the failing row.
        EXPECT_EQ(f ? std::optional(f->string()) : std::nullopt, r.folder)
            << r.anyUser << r.anyHost << r.container.value_or("(none)");
    }
}

// Each row's file is built, then passed back through getAffectedDomain, which must return the same
// domain, scope and container. NSGlobalDomain maps to .GlobalPreferences. ByHost names put kHost
// before .plist. A domain that already ends in .plist gets a second suffix instead of being
// trimmed.
TEST_F(Locations, FileNamesAndTheirReverseMapping) {
    struct Row {
        std::string domain;
        bool anyUser, anyHost;
        std::optional<std::string> container;
        std::string file;
    };
    const std::string id = kHost;
    const std::vector<Row> rows = {
        {"com.example.editor", false, true, std::nullopt, H + "/Library/Preferences/com.example.editor.plist"},
        {"com.example.editor", false, false, std::nullopt,
         H + "/Library/Preferences/ByHost/com.example.editor." + id + ".plist"},
        {"NSGlobalDomain", true, false, std::nullopt, R + "/Library/Preferences/.GlobalPreferences.plist"},
        {"NSGlobalDomain", false, false, std::nullopt,
         H + "/Library/Preferences/ByHost/.GlobalPreferences." + id + ".plist"},
        {"NSGlobalDomain", false, true, std::nullopt, H + "/Library/Preferences/.GlobalPreferences.plist"},
        {"com.example.editor", false, true, "com.example.editor",
         H + "/Library/Containers/com.example.editor/Data/Library/Preferences/com.example.editor.plist"},
        {"com.example.editor", false, false, "box",
         H + "/Library/Containers/box/Data/Library/Preferences/ByHost/com.example.editor." + id + ".plist"},
        {"a.plist", false, true, std::nullopt, H + "/Library/Preferences/a.plist.plist"},
    };
    for (const auto& r : rows) {
        auto file = e->preferencesFileURLForDomain(r.domain, r.anyUser, r.anyHost, r.container);
        // ASSERT returns from the whole test, so the dereference below never runs on an empty
        // result.
        ASSERT_TRUE(file) << r.file;
        EXPECT_EQ(file->string(), r.file);
        auto back = e->getAffectedDomain(*file);
        ASSERT_TRUE(back) << r.file;
        EXPECT_EQ(*back, (AffectedDomain{r.domain, r.anyUser, r.anyHost, r.container})) << r.file;
    }
    // An empty domain, the scope pair that has no folder, and a name with parent steps all give no
    // file.
    EXPECT_FALSE(e->preferencesFileURLForDomain("", false, true, std::nullopt));
    EXPECT_FALSE(e->preferencesFileURLForDomain("x", true, true, std::nullopt));
    EXPECT_FALSE(e->preferencesFileURLForDomain("../../../etc/x", false, true, std::nullopt));
}

// getAffectedDomain accepts only a .plist file lying directly in a known preferences folder, and a
// ByHost name must carry this host's identifier. The machine-wide ByHost folder, subfolders, group
// containers, other container layouts, atomic-write temporaries and paths outside the tree are all
// rejected. Dot and dot-dot steps are normalized first, so ./sub/../x.plist maps to x.
TEST_F(Locations, ReverseMappingOfTypicalPaths) {
    const std::string id = kHost;
    struct Row {
        std::string path;
        std::optional<AffectedDomain> result;
    };
    const std::vector<Row> rows = {
        {H + "/Library/Preferences/com.example.editor.plist", AffectedDomain{"com.example.editor", false, true, {}}},
        {H + "/Library/Preferences/ByHost/com.example.editor." + id + ".plist",
         AffectedDomain{"com.example.editor", false, false, {}}},
        {H + "/Library/Preferences/ByHost/com.example.editor." + std::string(kOtherHost) + ".plist", std::nullopt},
        {R + "/Library/Preferences/.GlobalPreferences.plist", AffectedDomain{"NSGlobalDomain", true, false, {}}},
        {R + "/Library/Preferences/ByHost/x." + id + ".plist", std::nullopt},
        {H + "/Library/Containers/com.example.editor/Data/Library/Preferences/com.example.editor.plist",
         AffectedDomain{"com.example.editor", false, true, "com.example.editor"}},
        {H + "/Library/Preferences/sub/x.plist", std::nullopt},
        {H + "/Documents/x.plist", std::nullopt},
        {H + "/Library/Preferences/./sub/../x.plist", AffectedDomain{"x", false, true, {}}},
        {H + "/Library/Preferences/x.txt", std::nullopt},
        {H + "/Library/Preferences/.x.plist.Ab12Cd", std::nullopt},  // a temporary file of an atomic write
        {H + "/Library/Group Containers/g/Library/Preferences/d.plist", std::nullopt},
        {H + "/Library/Containers/c/Data/Library/Preferences", std::nullopt},
        {H + "/Library/Containers/c/Nope/Library/Preferences/c.plist", std::nullopt},
        {"/Library/Preferences/x.plist", std::nullopt},  // outside the tree
        {"relative/Library/Preferences/x.plist", std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(e->getAffectedDomain(r.path), r.result) << r.path;
}

// Group-container files use the domain name as given, so NSGlobalDomain is not mapped to
// .GlobalPreferences. An empty group or domain, or a group named .., gives no file.
TEST_F(Locations, GroupContainerFiles) {
    EXPECT_EQ(e->preferencesFileURLForCurrentUserAnyHostInSandboxedAppGroup("group.x", "NSGlobalDomain")->string(),
              H + "/Library/Group Containers/group.x/Library/Preferences/NSGlobalDomain.plist");
    EXPECT_FALSE(e->preferencesFileURLForCurrentUserAnyHostInSandboxedAppGroup("", "d"));
    EXPECT_FALSE(e->preferencesFileURLForCurrentUserAnyHostInSandboxedAppGroup("g", ""));
    EXPECT_FALSE(e->preferencesFileURLForCurrentUserAnyHostInSandboxedAppGroup("..", "d"));
}

// With the override cleared, the result depends on the machine. The test checks only that a ByHost
// file name exists exactly when the engine reports an identifier, and that the name is domain,
// identifier, then .plist.
TEST_F(Locations, ByHostNeedsTheHostIdentifier) {
    auto c = t.configuration();
    c.tree.hostIdentifier = std::nullopt;
    // With no override the machine's own identifier is used; without one the file has no name.
    auto engine = TempTree::engine(c);
    auto own = engine->hostIdentifierAsUUIDString();
    auto file = engine->preferencesFileURLForDomain("d", false, false, std::nullopt);
    EXPECT_EQ(file.has_value(), own.has_value());
    if (own) {
        EXPECT_EQ(file->filename().string(), "d." + *own + ".plist");
    }
}

// Older systems name ByHost files with the computer's network address, in lower case; a file
// copied with the address in upper case is found too.
TEST_F(Locations, ByHostFilesNamedWithANetworkAddress) {
    // An existing file whose identifier differs only in letter case is matched and returned under
    // its actual name, as com.apple.y shows. A domain with no file gets the configured lower-case
    // identifier. Files for a different address or for kHost are neither returned nor listed.
    auto c = t.configuration();
    c.tree.hostIdentifier = "001b63aff4c4";
    auto engine = TempTree::engine(c);
    writePlist(t.byHost() / "com.apple.x.001b63aff4c4.plist", {});
    writePlist(t.byHost() / "com.apple.y.001B63AFF4C4.plist", {});
    writePlist(t.byHost() / ".GlobalPreferences.001b63aff4c4.plist", {});
    writePlist(t.byHost() / "com.apple.z.001b63aff4c5.plist", {});
    writePlist(t.byHost() / ("com.apple.w." + std::string(kHost) + ".plist"), {});

    const std::string folder = H + "/Library/Preferences/ByHost/";
    const std::pair<std::string, std::string> files[] = {
        {"com.apple.x", folder + "com.apple.x.001b63aff4c4.plist"},
        {"com.apple.y", folder + "com.apple.y.001B63AFF4C4.plist"},
        {"NSGlobalDomain", folder + ".GlobalPreferences.001b63aff4c4.plist"},
        {"com.apple.new", folder + "com.apple.new.001b63aff4c4.plist"},
    };
    for (const auto& [domain, path] : files) {
        auto file = engine->preferencesFileURLForDomain(domain, false, false, std::nullopt);
        ASSERT_TRUE(file) << domain;
        EXPECT_EQ(file->string(), path);
        EXPECT_EQ(engine->getAffectedDomain(*file), (AffectedDomain{domain, false, false, {}})) << path;
    }
    // This address differs from the configured one only in its last character, yet it maps to no
    // domain.
    EXPECT_FALSE(engine->getAffectedDomain(folder + "com.apple.z.001b63aff4c5.plist"));
    EXPECT_EQ(engine->domainNameSetForAnyUser(false, false, t.byHost(), std::nullopt),
              (std::set<std::string>{"NSGlobalDomain", "com.apple.x", "com.apple.y"}));
    // Filtering by one domain finds its file whatever the letter case of the identifier.
    for (const char* domain : {"com.apple.x", "com.apple.y", "NSGlobalDomain"})
        EXPECT_EQ(engine->domainNameSetForAnyUser(false, false, t.byHost(), std::string(domain)),
                  (std::set<std::string>{domain}));
    EXPECT_TRUE(engine->domainNameSetForAnyUser(false, false, t.byHost(), std::string("com.apple.z")).empty());
}

// isSandboxProtectedDomain is true only when the container named after the domain holds a regular
// file named after the domain. A missing container, a missing file or a folder in the file's place
// all give false.
TEST_F(Locations, SandboxProtection) {
    writePlist(t.container("com.example.boxed") / "com.example.boxed.plist", dict({{"a", PlistValue::integer(1)}}));
    fs::create_directories(t.container("com.example.empty"));
    fs::create_directories(t.container("com.example.folder") / "com.example.folder.plist");
    writePlist(t.container("com.example.list") / "x.plist", {});
    writePlist(t.container("com.example.list.LSSharedFileList") / "com.example.list.LSSharedFileList.plist", {});
    writePlist(t.container("com.example.only.LSSharedFileList") / "com.example.only.LSSharedFileList.plist", {});

    EXPECT_TRUE(e->isSandboxProtectedDomain("com.example.boxed"));
    EXPECT_FALSE(e->isSandboxProtectedDomain("com.example.empty"));   // no file
    EXPECT_FALSE(e->isSandboxProtectedDomain("com.example.folder"));  // the "file" is a folder
    EXPECT_FALSE(e->isSandboxProtectedDomain("com.example.none"));
    EXPECT_FALSE(e->isSandboxProtectedDomain(""));
    // The shared file list of an application: the container of the application must exist, and
    // the file lies in the container named after the full domain.
    EXPECT_TRUE(e->isSandboxProtectedDomain("com.example.list.LSSharedFileList"));
    // com.example.only has no container of its own, so its shared file list does not count even
    // though the file exists.
    EXPECT_FALSE(e->isSandboxProtectedDomain("com.example.only.LSSharedFileList"));

    // For a protected domain the non-global search path has three entries: the ByHost file in the
    // container, then the container's any-host file, then the machine-wide file outside the
    // container. An empty domain gives none.
    auto urls = e->preferencesURLsForSearchPathWithoutGlobalsForDomain("com.example.boxed");
    ASSERT_EQ(urls.size(), 3u);
    EXPECT_EQ(urls[0],
              t.container("com.example.boxed") / "ByHost" / ("com.example.boxed." + std::string(kHost) + ".plist"));
    EXPECT_EQ(urls[1], t.container("com.example.boxed") / "com.example.boxed.plist");
    EXPECT_EQ(urls[2], t.systemPrefs() / "com.example.boxed.plist");
    EXPECT_TRUE(e->preferencesURLsForSearchPathWithoutGlobalsForDomain("").empty());
}

// effectiveDestinationURLForWriteOperationAtURL follows symbolic links through chains, resolving
// each relative target against the link's folder. It returns the final target even when that
// target does not exist. Plain files and missing paths come back unchanged, and a relative input
// gives no result.
TEST_F(Locations, EffectiveDestinationFollowsOnlyLinks) {
    const fs::path plain = t.userPrefs() / "plain.plist";
    writeBytes(plain, "x");
    fs::create_directories(t.home() / "Dotfiles");
    writeBytes(t.home() / "Dotfiles" / "real.plist", "x");
    fs::create_symlink("../../Dotfiles/real.plist", t.userPrefs() / "linked.plist");
    fs::create_symlink("linked.plist", t.userPrefs() / "chain.plist");
    fs::create_symlink("../../Dotfiles/missing.plist", t.userPrefs() / "dangling.plist");

    EXPECT_EQ(*e->effectiveDestinationURLForWriteOperationAtURL(plain), plain);
    EXPECT_EQ(*e->effectiveDestinationURLForWriteOperationAtURL(t.userPrefs() / "absent.plist"),
              t.userPrefs() / "absent.plist");
    EXPECT_EQ(*e->effectiveDestinationURLForWriteOperationAtURL(t.userPrefs() / "linked.plist"),
              t.home() / "Dotfiles" / "real.plist");
    EXPECT_EQ(*e->effectiveDestinationURLForWriteOperationAtURL(t.userPrefs() / "chain.plist"),
              t.home() / "Dotfiles" / "real.plist");
    EXPECT_EQ(*e->effectiveDestinationURLForWriteOperationAtURL(t.userPrefs() / "dangling.plist"),
              t.home() / "Dotfiles" / "missing.plist");
    EXPECT_FALSE(e->effectiveDestinationURLForWriteOperationAtURL("relative.plist"));
}

// objectIsForcedForKey reads Managed Preferences directly. A file in the tree user's subfolder
// applies until a readable machine-wide file for the same domain exists. That file then replaces
// it entirely, so PerUser stops being forced.
TEST_F(Locations, ForcedSettingsPreferTheMachineWideFile) {
    const fs::path managed = t.root() / "Library" / "Managed Preferences";
    writePlist(managed / "jo" / "com.example.editor.plist", dict({{"PerUser", PlistValue::boolean(true)}}));
    EXPECT_TRUE(e->objectIsForcedForKey("PerUser", "com.example.editor"));
    EXPECT_FALSE(e->objectIsForcedForKey("Other", "com.example.editor"));

    writeBytes(managed / "com.example.editor.plist", "not a property list");  // unreadable: per-user file counts
    EXPECT_TRUE(e->objectIsForcedForKey("PerUser", "com.example.editor"));

    writePlist(managed / "com.example.editor.plist", dict({{"Machine", PlistValue::integer(1)}}));
    EXPECT_TRUE(e->objectIsForcedForKey("Machine", "com.example.editor"));
    EXPECT_FALSE(e->objectIsForcedForKey("PerUser", "com.example.editor"));

    writePlist(managed / ".GlobalPreferences.plist", dict({{"G", PlistValue::integer(1)}}));
    // NSGlobalDomain is looked up under the .GlobalPreferences file name here as well.
    EXPECT_TRUE(e->objectIsForcedForKey("G", "NSGlobalDomain"));
    // An empty key or an empty domain is reported as not forced in both cases.
    EXPECT_FALSE(e->objectIsForcedForKey("", "com.example.editor"));
    EXPECT_FALSE(e->objectIsForcedForKey("Machine", ""));

    writePlist(managed / "com.veltran.app.orvendal.plist",
               dict({{"DisablePrivilegedAccess", PlistValue::boolean(true)}}));
    // The overload without a domain reads the managed file written just above.
    EXPECT_TRUE(e->objectIsForcedForKey("DisablePrivilegedAccess"));
    EXPECT_TRUE(e->cacheByDomain().count("com.example.editor") == 0);  // no cache used
}

// isValidObjectForUserDefaults accepts every property-list kind, empty containers included, and
// checks nested values. A uid anywhere inside an array or dictionary makes the whole value
// invalid, and so does a default-constructed value.
TEST(UserDefaultsClass, ValidObjects) {
    auto emptyDict = PlistValue::dictionary();
    struct Row {
        PlistValue value;
        bool valid;
    };
    const std::vector<Row> rows = {
        {PlistValue::string("s"), true},
        {PlistValue::integer(1), true},
        {PlistValue::real(0.5), true},
        {PlistValue::boolean(false), true},
        {PlistValue::date(0), true},
        {PlistValue::data({1, 2}), true},
        {PlistValue::array(), true},
        {PlistValue::array({PlistValue::dictionary()}), true},
        {PlistValue::dictionary(), true},
        {PlistValue::dictionary(dict({{"k", PlistValue::array({PlistValue::integer(1)})}})), true},
        {PlistValue(), false},
        {PlistValue::uid(3), false},  // no property-list kind (a keyed archive's reference)
        {PlistValue::array({PlistValue::string("ok"), PlistValue::uid(1)}), false},
        {PlistValue::dictionary(dict({{"k", PlistValue::uid(1)}})), false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(TRVFileAccessUserDefaults::isValidObjectForUserDefaults(r.value), r.valid) << describe(r.value);
}

// legacyKeysForLocaleAccess is a fixed 31-entry list, and the test pins both ends and one middle
// entry. Positions put ByHost before any host and the user before the machine, matching the
// search-path order above. getScopesAnyUser inverts the mapping for 0 to 2 and has no scope for 3.
TEST(UserDefaultsClass, LegacyKeysAndPositions) {
    const auto& keys = TRVFileAccessUserDefaults::legacyKeysForLocaleAccess();
    ASSERT_EQ(keys.size(), 31u);
    EXPECT_EQ(keys.front(), "NSAMPMDesignation");
    EXPECT_EQ(keys[13], "NSLocaleCode");
    EXPECT_EQ(keys.back(), "NSParentContext");

    EXPECT_EQ(TRVFileAccessUserDefaults::indexInNonGlobalSearchPathForAnyUser(false, false), 0u);
    EXPECT_EQ(TRVFileAccessUserDefaults::indexInNonGlobalSearchPathForAnyUser(false, true), 1u);
    EXPECT_EQ(TRVFileAccessUserDefaults::indexInNonGlobalSearchPathForAnyUser(true, false), 2u);
    // Any user with any host has no position, so it maps to a fixed value outside 0 to 2.
    EXPECT_EQ(TRVFileAccessUserDefaults::indexInNonGlobalSearchPathForAnyUser(true, true), 0x7FFFFFFFFFFFFFFFull);
    for (std::uint64_t p = 0; p < 3; ++p) {
        auto scope = TRVFileAccessUserDefaults::getScopesAnyUser(p);
        ASSERT_TRUE(scope);
        EXPECT_EQ(TRVFileAccessUserDefaults::indexInNonGlobalSearchPathForAnyUser(scope->anyUser, scope->anyHost), p);
    }
    EXPECT_FALSE(TRVFileAccessUserDefaults::getScopesAnyUser(3));
}

// Outside a sandbox, complete access is reported at once. Inside one, the engine checks that it
// can list its folders, and a plain file at Library/Containers makes that check fail.
TEST_F(Locations, CompleteAccessOutsideAndInsideASandbox) {
    EXPECT_TRUE(e->isCompleteDefaultsAccessPossible());
    auto c = t.configuration();
    c.isRunningInSandbox = [] { return true; };
    EXPECT_TRUE(TempTree::engine(c)->isCompleteDefaultsAccessPossible());  // every folder lists

    // An item in place of a folder makes it false at once.
    writeBytes(t.home() / "Library" / "Containers", "a file");
    // A new engine is built after the file is written, so the check runs against the changed tree.
    EXPECT_FALSE(TempTree::engine(c)->isCompleteDefaultsAccessPossible());
}
