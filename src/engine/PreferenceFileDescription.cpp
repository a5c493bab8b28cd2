/*
 * Fills the rows the domain inspector shows. For a domain and one user/host scope, it counts the
 * values the engine reads, asks the engine for the file's path and reads that file's modification
 * time. The plural function collects three scopes in a fixed order.
 */
#include "engine/PreferenceFileDescription.h"

#include <utility>

#include "engine/TRVFileAccessUserDefaults.h"

namespace orv {

namespace {

// Unix time of 2001-01-01T00:00:00Z, the reference of property-list dates.
constexpr double kReferenceDateUnixSeconds = 978307200.0;

}  // namespace

std::optional<PreferenceFileDescription> preferenceFileDescriptionForDomain(TRVFileAccessUserDefaults& engine,
                                                                            const std::string& domain,
                                                                            bool anyUser, bool anyHost) {
    if (domain.empty())
        return std::nullopt;
    PreferenceFileDescription d;
    d.anyUser = anyUser;
    d.anyHost = anyHost;
    d.user = anyUser ? "all users" : "current user";
    d.host = anyHost ? "all computers" : "this computer";
    // When the engine reads no values for the scope, the count stays 0.
    if (auto values = engine.allValuesOfDomain(domain, anyUser, anyHost))
        d.entryCount = values->count();
    // A sandbox-protected domain passes its own name as the container argument; any other domain
    // passes none.
    const std::optional<std::string> container =
        engine.isSandboxProtectedDomain(domain) ? std::optional(domain) : std::nullopt;
    d.fileURL = engine.preferencesFileURLForDomain(domain, anyUser, anyHost, container).value_or(std::filesystem::path());
    if (!d.fileURL.empty())
        if (auto date = preferenceFileModificationDate(d.fileURL))
            d.modificationDate = static_cast<double>(date->modified) / 1e9 - kReferenceDateUnixSeconds;
    return d;
}

std::vector<PreferenceFileDescription> preferenceFileDescriptionsForDomain(TRVFileAccessUserDefaults& engine,
                                                                           const std::string& domain) {
    std::vector<PreferenceFileDescription> rows;
    // Only three of the four flag pairs are listed: all users on this computer is never described.
    for (const auto& [anyUser, anyHost] : {std::pair{false, false}, std::pair{false, true}, std::pair{true, false}})
        if (auto d = preferenceFileDescriptionForDomain(engine, domain, anyUser, anyHost))
            rows.push_back(std::move(*d));
    return rows;
}

}  // namespace orv
