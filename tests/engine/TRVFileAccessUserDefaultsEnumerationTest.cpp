/*
 * Checks how the defaults engine lists preference domains: domainNameSetForAnyUser over one
 * folder, domainNamesForAnyUser over whole scopes including app containers, the group-container
 * listing, and PreferenceDomain's lookup of display names and icons from application bundles and
 * desktop entries. Each test writes files into a TempTree before creating the engine from it, so
 * the engine sees the tree as the test leaves it. The expected sets show the naming rules: the
 * .plist suffix is stripped, .GlobalPreferences becomes NSGlobalDomain, and ByHost names must
 * carry this host's identifier.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineTestSupport.h"
#include "engine/PreferenceDomain.h"
#include "engine/TRVWorkspace.h"

using namespace orv;
using namespace orv::test;

namespace {

// Takes the vector by value and sorts the copy, so a result whose order is not fixed can be
// compared with a literal list.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(Enumeration, NamesOfOneFolder) {
    TempTree t;
    writePlist(t.userPrefs() / "a.plist", {});
    fs::create_directories(t.userPrefs() / "b.plist");
    fs::create_symlink(t.userPrefs() / "missing.plist", t.userPrefs() / "c.plist");
    writePlist(t.userPrefs() / ".GlobalPreferences.plist", {});
    writeBytes(t.userPrefs() / "notes.txt", "");
    writeBytes(t.userPrefs() / ".plist", "");
    writePlist(t.home() / "elsewhere.plist", {});
    fs::create_symlink(t.home() / "elsewhere.plist", t.userPrefs() / "linked.plist");
    writePlist(t.byHost() / ("x." + std::string(kHost) + ".plist"), {});
    writePlist(t.byHost() / ("x." + std::string(kOtherHost) + ".plist"), {});
    writePlist(t.byHost() / ("y." + std::string(kOtherHost) + ".plist"), {});
    writePlist(t.byHost() / (".GlobalPreferences." + std::string(kHost) + ".plist"), {});

    auto e = t.engine();
    // The third argument chooses the folder; the fourth, when set, narrows the result to that one
    // domain.
    EXPECT_EQ(e->domainNameSetForAnyUser(false, true, t.userPrefs(), std::nullopt),
              (std::set<std::string>{"NSGlobalDomain", "a", "linked"}));
    EXPECT_EQ(e->domainNameSetForAnyUser(false, true, t.userPrefs(), std::string("a")), (std::set<std::string>{"a"}));
    EXPECT_EQ(e->domainNameSetForAnyUser(false, true, t.userPrefs(), std::string("NSGlobalDomain")),
              (std::set<std::string>{"NSGlobalDomain"}));
    // b.plist exists but is a folder, so asking for it by name yields nothing.
    EXPECT_EQ(e->domainNameSetForAnyUser(false, true, t.userPrefs(), std::string("b")), (std::set<std::string>{}));
    // An empty filter string behaves like no filter, and all three domains come back.
    EXPECT_EQ(e->domainNameSetForAnyUser(false, true, t.userPrefs(), std::string("")).size(), 3u);
    // With anyHost false the folder is read as ByHost. Only names carrying kHost count, so x
    // appears once and the host's global file appears as NSGlobalDomain; y exists only for the
    // other host.
    EXPECT_EQ(e->domainNameSetForAnyUser(false, false, t.byHost(), std::nullopt),
              (std::set<std::string>{"NSGlobalDomain", "x"}));
    // No folder, or a folder that does not exist, gives an empty set rather than an error.
    EXPECT_TRUE(e->domainNameSetForAnyUser(false, true, std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(e->domainNameSetForAnyUser(false, true, t.root() / "nope", std::nullopt).empty());
}

// For the current user, a container adds its domain through the file named after the container.
// The extra file, unrelated.plist in another container and the stray file among the containers add
// nothing.
TEST(Enumeration, ScopesWithContainers) {
    TempTree t;
    writePlist(t.userPrefs() / "u.plist", {});
    writePlist(t.systemPrefs() / "s.plist", {});
    writePlist(t.systemPrefs() / ".GlobalPreferences.plist", {});
    writePlist(t.container("com.example.editor") / "com.example.editor.plist", {});
    writePlist(t.container("com.example.editor") / "com.example.editor.extra.plist", {});
    writePlist(t.container("com.example.editor") / "ByHost" / ("com.example.editor." + std::string(kHost) + ".plist"),
               {});
    writePlist(t.container("com.example.other") / "unrelated.plist", {});
    writeBytes(t.home() / "Library" / "Containers" / "stray-file", "");

    auto e = t.engine();
    EXPECT_EQ(sorted(e->domainNamesForAnyUser(false, true)), (Names{"com.example.editor", "u"}));
    // persistentDomainNames returns the current-user any-host list, already sorted.
    EXPECT_EQ(e->persistentDomainNames(), sorted(e->domainNamesForAnyUser(false, true)));
    // For current-user ByHost, only the container's ByHost file named with kHost is found, because
    // the user's own ByHost folder is empty here.
    EXPECT_EQ(sorted(e->domainNamesForAnyUser(false, false)), (Names{"com.example.editor"}));
    // The any-user scope reads the system folder, where .GlobalPreferences is reported as
    // NSGlobalDomain.
    EXPECT_EQ(sorted(e->domainNamesForAnyUser(true, false)), (Names{"NSGlobalDomain", "s"}));
    // Any user together with any host names no folder, so the list is empty.
    EXPECT_TRUE(e->domainNamesForAnyUser(true, true).empty());

    // Duplicates collapse: the same domain in the folder and in its container.
    writePlist(t.userPrefs() / "com.example.editor.plist", {});
    EXPECT_EQ(sorted(e->domainNamesForAnyUser(false, true)), (Names{"com.example.editor", "u"}));
}

// Group containers are keyed by group name, and each entry lists the file stems in that group's
// Library/Preferences. Unlike the other listings, .GlobalPreferences keeps its raw name here, and
// non-plist files are dropped. A group without a Preferences folder, with an empty one, or with a
// file in its place gets no entry.
TEST(Enumeration, GroupContainers) {
    TempTree t;
    const fs::path groups = t.home() / "Library" / "Group Containers";
    writePlist(groups / "group.a" / "Library" / "Preferences" / "group.a.plist", {});
    writePlist(groups / "group.a" / "Library" / "Preferences" / "com.example.helper.plist", {});
    writePlist(groups / "group.a" / "Library" / "Preferences" / ".GlobalPreferences.plist", {});
    writeBytes(groups / "group.a" / "Library" / "Preferences" / "readme.txt", "");
    fs::create_directories(groups / "group.nolib" / "Library" / "Caches");
    fs::create_directories(groups / "group.empty" / "Library" / "Preferences");
    writeBytes(groups / "group.file" / "Library" / "Preferences", "not a folder");

    auto e = t.engine();
    auto found = e->domainNamesForCurrentUserAnyHostBySandboxedAppGroups();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(sorted(found["group.a"]), (Names{".GlobalPreferences", "com.example.helper", "group.a"}));
    TempTree none;
    // A fresh tree without a Group Containers folder gives an empty map.
    EXPECT_TRUE(none.engine()->domainNamesForCurrentUserAnyHostBySandboxedAppGroups().empty());
}

// initForDomainNamed takes the display name and icon from the workspace. The workspace searches
// the configured application folders, including subfolders such as Utilities, and the
// desktop-entry folders. The expected values show the priorities: CFBundleDisplayName comes before
// CFBundleName, which comes before the bundle's file name. An icon name without an extension
// becomes an .icns file under Contents/Resources, while tool.png keeps its own name.
TEST(PreferenceDomainTest, DescriptorsFromBundlesAndDesktopEntries) {
    TempTree t;
    const fs::path bundle = t.root() / "Applications" / "Example Editor.app";
    writePlist(bundle / "Contents" / "Info.plist",
               dict({{"CFBundleIdentifier", PlistValue::string("com.example.editor")},
                     {"CFBundleName", PlistValue::string("Editor")},
                     {"CFBundleDisplayName", PlistValue::string("Example Editor")},
                     {"CFBundleIconFile", PlistValue::string("Editor")}}));
    writePlist(t.home() / "Applications" / "Utilities" / "Tool.app" / "Contents" / "Info.plist",
               dict({{"CFBundleIdentifier", PlistValue::string("com.example.tool")},
                     {"CFBundleIconFile", PlistValue::string("tool.png")}}),
               TRVPropertyListFormat::Binary);
    writePlist(t.root() / "Applications" / "Named.app" / "Contents" / "Info.plist",
               dict({{"CFBundleIdentifier", PlistValue::string("com.example.named")},
                     {"CFBundleName", PlistValue::string("Short Name")}}));
    const fs::path desktop = t.root() / "share" / "applications";
    writeBytes(
        desktop / "org.example.Viewer.desktop",
        "[Desktop Entry]\nType=Application\nName=Example\\sViewer\nName[de]=Betrachter\nIcon=org.example.viewer\n"
        "[Desktop Action New]\nName=New Window\n");
    // A desktop file in the kde subfolder is found under the domain kde-org.example.nested, where
    // the subfolder name and a dash form the prefix.
    writeBytes(desktop / "kde" / "org.example.nested.desktop", "[Desktop Entry]\nName=Nested\n");
    writePlist(t.container("com.example.tool") / "com.example.tool.plist", {});

    auto e = t.engine();
    TRVWorkspace::Configuration wc;
    wc.applicationFolders = {t.home() / "Applications", t.root() / "Applications"};
    wc.desktopEntryFolders = {desktop};
    TRVWorkspace workspace(wc);

    auto editor = PreferenceDomain::initForDomainNamed("com.example.editor", *e, workspace);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->domainName(), "com.example.editor");
    EXPECT_EQ(editor->localizedApplicationName(), "Example Editor");
    EXPECT_EQ(editor->icon(), (bundle / "Contents" / "Resources" / "Editor.icns").string());
    // Editor has no container in this tree, unlike the tool, whose container file is written
    // above.
    EXPECT_FALSE(editor->isInSandboxContainer());

    auto tool = PreferenceDomain::initForDomainNamed("com.example.tool", *e, workspace);
    EXPECT_EQ(tool->localizedApplicationName(), "Tool");  // the bundle's own name
    EXPECT_EQ(fs::path(*tool->icon()).filename(), "tool.png");
    EXPECT_TRUE(tool->isInSandboxContainer());
    EXPECT_EQ(PreferenceDomain::initForDomainNamed("com.example.named", *e, workspace)->localizedApplicationName(),
              "Short Name");

    auto viewer = PreferenceDomain::initForDomainNamed("org.example.Viewer", *e, workspace);
    // The \s escape in Name decodes to a space; neither Name[de] nor the action's Name is picked.
    EXPECT_EQ(viewer->localizedApplicationName(), "Example Viewer");
    // For a desktop entry the icon is the raw Icon value, not a file path.
    EXPECT_EQ(viewer->icon(), "org.example.viewer");
    EXPECT_EQ(PreferenceDomain::initForDomainNamed("kde-org.example.nested", *e, workspace)->localizedApplicationName(),
              "Nested");

    auto global = PreferenceDomain::initForDomainNamed("NSGlobalDomain", *e, workspace);
    EXPECT_EQ(global->localizedApplicationName(), "- All Applications -");
    EXPECT_FALSE(global->icon());

    // An unknown domain still yields an object, with an empty name and no icon; only an empty
    // domain name yields none.
    auto unknown = PreferenceDomain::initForDomainNamed("com.example.unknown", *e, workspace);
    EXPECT_EQ(unknown->localizedApplicationName(), "");
    EXPECT_FALSE(unknown->icon());
    EXPECT_FALSE(PreferenceDomain::initForDomainNamed("", *e, workspace));

    // A default-constructed domain has an empty name and is not in a container.
    PreferenceDomain plain;
    EXPECT_EQ(plain.domainName(), "");
    EXPECT_FALSE(plain.isInSandboxContainer());
}
