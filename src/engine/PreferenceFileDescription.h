#pragma once
// What the domain inspector shows of one of a domain's three files: whose it is, how many values
// the engine reads from it, where it lives and when it was last changed. orvendalctl info prints
// the same rows.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv {

class TRVFileAccessUserDefaults;

struct PreferenceFileDescription {
    bool anyUser = false;
    bool anyHost = false;
    std::string user;  // "User": "all users" or "current user" (the windows translate it)
    std::string host;  // "Host": "all computers" or "this computer"
    std::size_t entryCount = 0;                   // "EntryCount"
    std::filesystem::path fileURL;                // "FileURL"; empty when the file has no name
    std::optional<double> modificationDate;       // "ModificationDate", seconds since 2001; none: no file
};

// One scope's description; none for an empty domain name.
std::optional<PreferenceFileDescription> preferenceFileDescriptionForDomain(TRVFileAccessUserDefaults& engine,
                                                                            const std::string& domain,
                                                                            bool anyUser, bool anyHost);
// The three in the inspector's order: this computer, all computers, all users.
std::vector<PreferenceFileDescription> preferenceFileDescriptionsForDomain(TRVFileAccessUserDefaults& engine,
                                                                           const std::string& domain);

}  // namespace orv
