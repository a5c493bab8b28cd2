/*
 * Indexes installed applications by identifier and by path, so their location, display name and
 * icon can be looked up. configurationForTree chooses the folders that hold application bundles
 * and, following the XDG data environment variables, the desktop-entry folders. buildIndex scans
 * them once, on the first lookup: first .app bundles through their Info.plist, then .desktop files
 * recursively. The first entry found for an identifier wins. The maps are filled from const
 * methods and are not rebuilt once indexed_ is set.
 */
#include "engine/TRVWorkspace.h"

#include <cstdlib>
#include <sstream>
#include <system_error>

#include "model/PlistDictionary.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// 16 << 20 is 16,777,216 bytes, the most read from one Info.plist.
constexpr std::uint64_t kInfoPlistCap = 16u << 20;

bool endsWith(std::string_view s, std::string_view tail) {
    // The strict comparison means a name that is only the tail, such as ".app", does not match, so
    // callers that strip the tail always keep at least one character.
    return s.size() > tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::optional<PlistDictionary> readInfoPlist(const fs::path& bundle) {
    // The Contents/Info.plist layout is tried first and then the bundle root; an unreadable file
    // or one that is not a dictionary moves on to the next.
    for (const fs::path& file : {bundle / "Contents" / "Info.plist", bundle / "Info.plist"}) {
        std::string bytes;
        if (!readWholeFile(file, bytes, kInfoPlistCap))
            continue;
        auto value = TRVPropertyListSerialization::propertyListWithData(bytes);
        if (!value || !value->isDictionary())
            continue;
        PlistValue plain = TRVPropertyListSerialization::propertyListForPropertyListWithSortedDictionaries(*value);
        return *plain.dictionaryValue();
    }
    return std::nullopt;
}

std::optional<std::string> stringOf(const PlistDictionary& d, std::string_view key) {
    const PlistValue* v = d.objectForKey(key);
    // Empty strings count as absent, so the caller's fallbacks apply to them.
    if (v && v->kind() == PlistValue::Kind::String && !v->stringValue().empty())
        return v->stringValue();
    return std::nullopt;
}

// The value of a desktop entry string with its escapes (\s \n \t \r \\) undone.
std::string unescapeDesktopValue(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A lone trailing backslash is kept as is, and an unknown escape keeps the character after
        // it, so "\;" becomes ";".
        if (v[i] == '\\' && i + 1 < v.size()) {
            char c = v[++i];
            out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else {
            out += v[i];
        }
    }
    return out;
}

std::vector<fs::path> splitFolders(const std::string& list) {
    std::vector<fs::path> out;
    std::stringstream s(list);
    std::string item;
    // Empty and relative entries are dropped, so "/usr/share::rel:/opt" gives /usr/share and /opt.
    while (std::getline(s, item, ':'))
        if (!item.empty() && fs::path(item).is_absolute())
            out.emplace_back(item);
    return out;
}

}  // namespace

TRVWorkspace::Configuration TRVWorkspace::configurationForTree(const PreferenceTree& tree) {
    Configuration c;
    c.applicationFolders = {tree.home / "Applications", tree.system("/Applications")};
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // XDG_DATA_HOME is used only when it is set, non-empty and absolute; otherwise HOME gives
    // .local/share/applications, and with neither set there is no user folder.
    if (dataHome && *dataHome && fs::path(dataHome).is_absolute())
        c.desktopEntryFolders.push_back(fs::path(dataHome) / "applications");
    else if (home && *home)
        c.desktopEntryFolders.push_back(fs::path(home) / ".local" / "share" / "applications");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    // This default list applies when XDG_DATA_DIRS is unset or empty.
    for (const auto& folder : splitFolders(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share"))
        c.desktopEntryFolders.push_back(folder / "applications");
    return c;
}

TRVWorkspace::TRVWorkspace(Configuration configuration) : config_(std::move(configuration)) {}

void TRVWorkspace::addBundle(const fs::path& bundle) const {
    auto info = readInfoPlist(bundle);
    if (!info)
        return;
    auto identifier = stringOf(*info, "CFBundleIdentifier");
    // Bundles without an identifier are skipped, and a later bundle with an identifier already
    // indexed is ignored, so the earlier application folder wins.
    if (!identifier || byIdentifier_.count(*identifier))
        return;
    Application app;
    app.path = bundle;
    std::string bundleName = bundle.filename().string();
    // Callers pass only names for which endsWith ".app" holds, so "Foo.app" becomes "Foo".
    bundleName.resize(bundleName.size() - 4);  // ".app"
    app.displayName =
        stringOf(*info, "CFBundleDisplayName").value_or(stringOf(*info, "CFBundleName").value_or(bundleName));
    if (auto icon = stringOf(*info, "CFBundleIconFile")) {
        fs::path file = bundle / "Contents" / "Resources" / *icon;
        // An icon named without an extension gets ".icns", so "AppIcon" becomes
        // Contents/Resources/AppIcon.icns.
        if (!file.has_extension())
            file += ".icns";
        app.icon = file.string();
    }
    // The identifier map gets a copy, and the path map takes the moved original.
    byIdentifier_.emplace(*identifier, app);
    byPath_.emplace(bundle, std::move(app));
}

void TRVWorkspace::addDesktopEntries(const fs::path& folder, const std::string& prefix, int depth) const {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_directory(ec)) {
            // Depths 0 to 3 are scanned, so up to three levels of subfolders are entered; folder
            // names join the prefix with "-", so kde/foo.desktop gets the identifier "kde-foo".
            if (depth < 3)
                addDesktopEntries(it->path(), prefix + name + "-", depth + 1);
            continue;
        }
        if (!endsWith(name, ".desktop"))
            continue;
        // 8 is the length of ".desktop".
        const std::string id = prefix + name.substr(0, name.size() - 8);
        // An identifier already taken by a bundle or by an earlier desktop folder is skipped
        // before the file is read.
        if (byIdentifier_.count(id))
            continue;
        std::string text;
        // Desktop files are read up to 1 << 20 bytes, which is 1 MiB.
        if (!readWholeFile(it->path(), text, 1u << 20))
            continue;
        Application app;
        app.path = it->path();
        bool inEntry = false;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            // This strips the carriage return of CRLF line endings.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty() && line.front() == '[') {
                // Every group header switches the state, so only keys inside the [Desktop Entry]
                // group are read.
                inEntry = line == "[Desktop Entry]";
                continue;
            }
            if (!inEntry)
                continue;
            auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            std::string key = line.substr(0, eq);
            // Spaces around "=" are trimmed; a localized key such as "Name[de]" does not equal
            // "Name" and is ignored.
            while (!key.empty() && key.back() == ' ')
                key.pop_back();
            std::string value = line.substr(eq + 1);
            while (!value.empty() && value.front() == ' ')
                value.erase(value.begin());
            // The first Name and the first non-empty Icon win.
            if (key == "Name" && app.displayName.empty())
                app.displayName = unescapeDesktopValue(value);
            else if (key == "Icon" && !app.icon && !value.empty())
                app.icon = unescapeDesktopValue(value);
        }
        if (app.displayName.empty())
            app.displayName = id;
        byIdentifier_.emplace(id, app);
        byPath_.emplace(app.path, std::move(app));
    }
}

void TRVWorkspace::buildIndex() const {
    // Once the index is built it is never rescanned during the object's lifetime.
    if (indexed_)
        return;
    byIdentifier_.clear();
    byPath_.clear();
    for (const fs::path& folder : config_.applicationFolders) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_directory(ec))
                continue;
            if (endsWith(it->path().filename().string(), ".app")) {
                addBundle(it->path());
                continue;
            }
            // One level of plain folders, such as Applications/Utilities.
            std::error_code inner;
            for (fs::directory_iterator sub(it->path(), inner); !inner && sub != end; sub.increment(inner))
                if (endsWith(sub->path().filename().string(), ".app") && sub->is_directory(inner))
                    addBundle(sub->path());
        }
    }
    for (const fs::path& folder : config_.desktopEntryFolders)
        addDesktopEntries(folder, "", 0);
    indexed_ = true;
}

std::optional<fs::path> TRVWorkspace::absolutePathForAppBundleWithIdentifier(const std::string& identifier) const {
    // An empty identifier returns before the index is built.
    if (identifier.empty())
        return std::nullopt;
    buildIndex();
    auto it = byIdentifier_.find(identifier);
    if (it == byIdentifier_.end())
        return std::nullopt;
    return it->second.path;
}

std::string TRVWorkspace::displayNameAtPath(const fs::path& path) const {
    buildIndex();
    if (auto it = byPath_.find(path); it != byPath_.end())
        return it->second.displayName;
    // A path that is not indexed falls back to its file name, with ".app" removed when present.
    std::string name = path.filename().string();
    if (endsWith(name, ".app"))
        name.resize(name.size() - 4);
    return name;
}

std::optional<std::string> TRVWorkspace::iconForFile(const fs::path& path) const {
    buildIndex();
    if (auto it = byPath_.find(path); it != byPath_.end())
        return it->second.icon;
    return std::nullopt;
}

}  // namespace orv
