/*
 * Routes file-system reports from the user, system and sandbox observers into the engine. When the
 * sandbox observer reports a container folder itself, observeURL resets that domain's
 * unsynchronized changes and stops there. Otherwise it maps the address to a domain, rereads any
 * cached entry that came from that exact file, and posts a change notification carrying the
 * domain's scope. An outside event loop can poll observerDescriptors for readable descriptors and
 * then call processObserverEvents to drain them.
 */
#include "engine/TRVFileAccessUserDefaults.h"
#include "engine/TRVUserDefaultsFileObserver.h"

namespace orv {

namespace fs = std::filesystem;

void TRVFileAccessUserDefaults::observeURL(const fs::path& url, PreferenceChangeKind kind,
                                           const TRVUserDefaultsFileObserver* reporter) {
    // Only the sandbox observer's reports can be a container folder; reports from the other
    // observers go straight to the domain lookup.
    if (reporter && reporter == sandboxObserver_.get()) {
        // A container folder that comes or goes takes its domain's values with it.
        std::vector<std::string> components;
        // Normalizing removes "." and ".." steps, and the empty component left by a trailing slash
        // is skipped, so ".../Library/Containers/A/" ends in "Library", "Containers", "A".
        for (const auto& c : url.lexically_normal())
            if (!c.empty())
                components.push_back(c.string());
        for (std::size_t i = 0; i + 1 < components.size(); ++i) {
            if (components[i] == "Library" && components[i + 1] == "Containers") {
                // Only an item exactly one level below Containers counts; for
                // ".../Library/Containers/A", Containers is at i + 1 and A at i + 2, so the size
                // is i + 3 and domain A is reset.
                if (components.size() == i + 3) {
                    resetUnsynchronizedChangesForDomain(components[i + 2]);
                    return;
                }
                // Only the first Library/Containers pair is considered; deeper items fall through
                // and are handled as ordinary files.
                break;
            }
        }
    }

    // An address that maps to no domain causes neither a reload nor a notification.
    auto affected = getAffectedDomain(url);
    if (!affected)
        return;

    // Only the cache entry read from this exact file is refreshed; the domain's other files keep
    // their cached values.
    if (auto it = cacheByDomain_.find(affected->domain); it != cacheByDomain_.end()) {
        for (const auto& entry : it->second) {
            if (entry->fileURL == url) {
                userDefaultsValuesFromURL(url, entry.get());
                break;
            }
        }
    }

    UserDefaultsDidChange notification;
    notification.domain = affected->domain;
    notification.container = affected->container.value_or(std::string());
    notification.anyUserScope = affected->anyUser;
    notification.anyHostScope = affected->anyHost;
    notification.url = url;
    notification.kind = kind;
    // The notification is posted even when no cache entry matched.
    config_.notificationCenter->post(notification, this);
}

std::vector<int> TRVFileAccessUserDefaults::observerDescriptors() const {
    std::vector<int> descriptors;
    // An observer that is absent, or that returns -1 because it watches nothing, adds no
    // descriptor.
    for (const auto* observer : {&userObserver_, &systemObserver_, &sandboxObserver_})
        if (*observer && (*observer)->descriptor() >= 0)
            descriptors.push_back((*observer)->descriptor());
    return descriptors;
}

bool TRVFileAccessUserDefaults::processObserverEvents() {
    bool heldBack = false;
    // Every observer is processed even after one reports held-back events; true tells the caller
    // that at least one should be asked again later.
    for (auto* observer : {&userObserver_, &systemObserver_, &sandboxObserver_})
        if (*observer && (*observer)->processEvents())
            heldBack = true;
    return heldBack;
}

}  // namespace orv
