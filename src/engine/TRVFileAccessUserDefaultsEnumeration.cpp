#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "engine/TRVFileAccessUserDefaults.h"
#include "platform/HostIdentifier.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPlistSuffix = ".plist";

bool hasPlistExtension(std::string_view name) {
    return name.size() > kPlistSuffix.size() && name.substr(name.size() - kPlistSuffix.size()) == kPlistSuffix;
}

// Calls visit(name, type) for each item of the folder except "." and ".."; false when the
// folder cannot be listed.
template <class Visit>
bool listFolder(const fs::path& folder, Visit&& visit) {
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return false;
    while (struct dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        visit(std::string_view(n), e->d_type);
    }
    ::closedir(d);
    return true;
}

// The item is a regular file (links followed, inside the tree): a FIFO or device by a
// preference file's name is no domain. The listing's type answers for plain files, so that
// only links and unknown types cost a stat.
template <class Resolve>
bool isFileItem(const fs::path& folder, std::string_view name, unsigned char type, Resolve&& resolve) {
    if (type == DT_REG)
        return true;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return false;
    const fs::path item = folder / name;
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0)
        return false;
    if (!S_ISLNK(st.st_mode))
        return S_ISREG(st.st_mode);
    auto file = resolve(item);
    return file && ::stat(file->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolderItem(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::set<std::string> TRVFileAccessUserDefaults::domainNameSetForAnyUser(
    bool anyUser, bool anyHost, const std::optional<fs::path>& folder, const std::optional<std::string>& filter) const {
    std::set<std::string> names;
    if (!folder)
        return names;
    const bool byHost = !anyUser && !anyHost;
    std::string host;
    if (byHost) {
        auto identifier = hostIdentifierAsUUIDString();
        if (!identifier)
            return names;  // no file can be this computer's
        host = std::move(*identifier);
    }
    const bool filtered = filter && !filter->empty();

    auto consider = [&](std::string_view name, unsigned char type) {
        if (!hasPlistExtension(name))
            return;
        std::string_view candidate = name.substr(0, name.size() - kPlistSuffix.size());
        if (byHost) {
            const auto domain = domainOfByHostFileName(candidate, host);
            if (!domain)
                return;
            candidate = *domain;
        }
        std::string domain =
            candidate == kGlobalPreferencesName ? std::string(kNSGlobalDomain) : std::string(candidate);
        if (filtered && domain != *filter)
            return;
        if (!isFileItem(*folder, name, type, [this](const fs::path& p) { return resolvedFileURL(p); }))
            return;
        names.insert(std::move(domain));
    };

    // A network address may stand in a name in any case; such a folder is listed.
    if (filtered && !(byHost && isNetworkAddressHostIdentifier(host))) {
        // Only the names that can give the filter need a look; on a case-sensitive file system
        // that is the same as listing the folder, at the cost of a stat or two.
        if (filter->find('/') != std::string::npos)
            return names;
        std::vector<std::string> files;
        const std::string tail = (byHost ? "." + host : std::string()) + std::string(kPlistSuffix);
        files.push_back(*filter + tail);
        if (*filter == kNSGlobalDomain)
            files.push_back(std::string(kGlobalPreferencesName) + tail);
        for (const auto& file : files)
            consider(file, DT_UNKNOWN);
        return names;
    }
    listFolder(*folder, consider);
    return names;
}

std::vector<std::string> TRVFileAccessUserDefaults::domainNamesForAnyUser(bool anyUser, bool anyHost) const {
    auto folder = folderURLForAnyUser(anyUser, anyHost, std::nullopt);
    if (!folder)
        return {};
    std::set<std::string> names = domainNameSetForAnyUser(anyUser, anyHost, folder, std::nullopt);
    if (!anyUser) {
        listFolder(home_ / "Library" / "Containers", [&](std::string_view container, unsigned char type) {
            if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN)
                return;  // a plain file holds no container
            std::string name(container);
            auto containerFolder = folderURLForAnyUser(false, anyHost, name);
            if (!containerFolder)
                return;
            names.merge(domainNameSetForAnyUser(false, anyHost, containerFolder, name));
        });
    }
    return std::vector<std::string>(names.begin(), names.end());
}

std::map<std::string, std::vector<std::string>>
TRVFileAccessUserDefaults::domainNamesForCurrentUserAnyHostBySandboxedAppGroups() const {
    std::map<std::string, std::vector<std::string>> groups;
    const fs::path root = home_ / "Library" / "Group Containers";
    listFolder(root, [&](std::string_view group, unsigned char) {
        const fs::path folder = root / group / "Library" / "Preferences";
        if (!isFolderItem(folder))
            return;
        std::vector<std::string> domains;
        listFolder(folder, [&](std::string_view name, unsigned char) {
            if (hasPlistExtension(name))
                domains.emplace_back(name.substr(0, name.size() - kPlistSuffix.size()));
        });
        if (!domains.empty())
            groups.emplace(std::string(group), std::move(domains));
    });
    return groups;
}

}  // namespace orv
