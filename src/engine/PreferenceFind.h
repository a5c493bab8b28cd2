#pragma once
// Finds a text in the top-level keys and values of every preference domain that the domain list
// shows, one domain at a time, reading each domain's files from disk (never through the engine's
// value cache). The find window and `orvendalctl find` share it, so both give the same hits.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/PlistValue.h"

namespace orv {

class TRVFileAccessUserDefaults;

// The domains of the current user (this computer and any computer, sandbox containers included)
// and of all users, each once, sorted by name without regard to case.
// betweenScopes, when given, runs after each scope's folders were listed (a window lets its
// events in there, so listing a big tree does not hold it up in one piece).
std::vector<std::string> domainNamesAsListed(const TRVFileAccessUserDefaults& engine,
                                             const std::function<void()>& betweenScopes = {});

struct PreferenceFindOptions {
    int scope = 0;           // 0 keys and values, 1 keys only, 2 values only
    bool ignoreCase = true;  // compare without regard to case
    int anchorType = 0;      // 1: the text must match at the start; anything else: anywhere
    // The decimal separator of the one-line form of numbers (the user's locale's).
    std::string decimalPoint = ".";
};

// A value as one line of text: texts as they are, numbers and booleans as "%g", lists and
// dictionaries flattened, data and dates empty, line feeds as blanks. None for a UID. A value
// that flattens to more than maxBytes (shared containers can make a small file flatten to a huge
// text) is cut there.
std::optional<std::string> oneLineStringForPreferenceValue(const PlistValue& value, const std::string& decimalPoint,
                                                           std::size_t maxBytes = 16u << 20);

struct PreferenceFindEntry {
    std::string key;
    std::string value;  // the one-line form of the entry's value
    std::filesystem::path url;
};

struct PreferenceFindDomainResult {
    std::string domain;
    std::vector<PreferenceFindEntry> entries;  // in the order found
};

class PreferenceFinder {
public:
    PreferenceFinder(TRVFileAccessUserDefaults& engine, std::string text, PreferenceFindOptions options,
                     const std::function<void()>& betweenScopes = {});

    const std::vector<std::string>& domainNames() const { return domains_; }
    std::size_t domainsSearched() const { return next_; }
    bool atEnd() const { return next_ >= domains_.size(); }
    // Searches the next domain; its hits when it has any.
    std::optional<PreferenceFindDomainResult> searchNextDomain();
    // Whether a text holds the search text under the options.
    bool matches(std::string_view text) const;

private:
    TRVFileAccessUserDefaults& engine_;
    std::string text_;
    std::string foldedText_;
    PreferenceFindOptions options_;
    std::vector<std::string> domains_;
    std::size_t next_ = 0;
};

}  // namespace orv
