// The search path of a domain and its effective values.

#include "engine/TRVFileAccessUserDefaults.h"
#include "platform/Log.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

using SourceType = PreferenceSearchPathSource::Type;

// A copy that shares no container with the settings store.
PlistDictionary detached(const PlistDictionary& values) {
    PlistDictionary copy;
    copy.reserve(values.count());
    for (const auto& [key, value] : values)
        copy.setObject(deepCopy(value), key);
    return copy;
}

// Lowest priority first, so that a higher row's key replaces a lower one's.
template <class Rows, class Dictionary, class Apply>
void mergeFromLowestRow(const Rows& rows, Dictionary dictionaryOf, Apply apply) {
    // Walking from rbegin applies the last row first and the first row last, so a key that is
    // present in both the argument row and the registration row ends with the argument value; rows
    // whose dictionary getter returns null are skipped.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (const PlistDictionary* values = dictionaryOf(*it))
            for (const auto& [key, value] : *values)
                apply(key, value, *it);
}

}  // namespace

std::vector<std::optional<PlistDictionary>> TRVFileAccessUserDefaults::domainValuesInSearchPathOrderForDomain(
    const std::string& domain) {
    std::vector<std::optional<PlistDictionary>> rows;
    // An empty domain gives no rows, so the effective values for it are an empty dictionary.
    if (domain.empty())
        return rows;
    SettingsStore* settings = config_.settings;
    // The argument row exists only when the store has an argument domain; otherwise the first row
    // is the domain's own file.
    if (settings && settings->argumentDomain())
        rows.push_back(detached(*settings->argumentDomain()));
    // The requested domain's file rows come before the global domain's, so the domain's own value
    // wins a shared key; when the domain is the global one, its rows appear twice.
    for (const std::string& name : {domain, std::string(kNSGlobalDomain)})
        for (auto& values : persistentNonGlobalDomainValuesInSearchPathOrderForDomain(name))
            rows.push_back(std::move(values));
    // Legacy language keys rank below every file row and above the registration row.
    rows.push_back(legacyDomainForLanguages());
    // Without a settings store, the registration row is still added as an empty dictionary.
    rows.push_back(settings ? detached(settings->registrationDomain()) : PlistDictionary());
    return rows;
}

PlistDictionary TRVFileAccessUserDefaults::effectivePersistentDomainValuesForDomain(const std::string& domain) {
    PlistDictionary effective;
    mergeFromLowestRow(
        domainValuesInSearchPathOrderForDomain(domain),
        [](const std::optional<PlistDictionary>& row) { return row ? &*row : nullptr; },
        [&effective](const std::string& key, const PlistValue& value, const auto&) {
            // A later call overwrites an earlier one, and rows arrive lowest priority first, so
            // each key keeps the highest row's value.
            effective.setObject(value, key);
        });
    return effective;
}

PlistDictionary TRVFileAccessUserDefaults::legacyDomainForLanguages() {
    PlistDictionary legacy;
    if (!config_.settings)
        return legacy;
    // Only legacy keys for which the store returns a value are copied.
    for (const std::string& key : legacyKeysForLocaleAccess())
        if (auto value = config_.settings->objectForKey(key))
            legacy.setObject(std::move(*value), key);
    return legacy;
}

std::vector<SearchPathEnrichedObject>
TRVFileAccessUserDefaults::persistentNonGlobalDomainValuesSearchPathEnrichedForDomain(const std::string& domain) {
    std::vector<SearchPathEnrichedObject> enriched;
    if (domain.empty())
        return enriched;
    auto values = persistentNonGlobalDomainValuesInSearchPathOrderForDomain(domain);
    const auto urls = preferencesURLsForSearchPathWithoutGlobalsForDomain(domain);
    // The loop below pairs three value rows with three addresses by position; any other count is
    // logged as a fault and yields no rows instead of mismatched sources.
    if (values.size() != 3 || urls.size() != 3) {
        Log::fault(
            "TRVFileAccessUserDefaultsSearchPath.cpp: unexpected number of search path locations for "
            "file-based sources");
        return enriched;
    }
    // Rows read for the global domain are tagged as global-domain files so the sheet can tell them
    // apart from the requested domain's.
    const auto type = domain == kNSGlobalDomain ? SourceType::GlobalDomainFile : SourceType::DomainFile;
    for (std::size_t position = 0; position < 3; ++position) {
        auto source = PreferenceSearchPathSource::make(type, this);
        // A ByHost file without this computer's identifier has no name, and so no address.
        source->setFileURL(urls[position].empty() ? std::nullopt : std::optional<fs::path>(urls[position]));
        // A location without values becomes an empty PlistValue rather than being dropped, so each
        // domain always contributes three rows here.
        PlistValue object = values[position] ? PlistValue::dictionary(std::move(*values[position])) : PlistValue();
        enriched.emplace_back(std::move(object), std::move(source));
    }
    return enriched;
}

std::vector<SearchPathEnrichedObject> TRVFileAccessUserDefaults::domainValuesSearchPathEnrichedForDomain(
    const std::string& domain) {
    std::vector<SearchPathEnrichedObject> rows;
    if (domain.empty())
        return rows;
    SettingsStore* settings = config_.settings;
    // The rows follow the same order as domainValuesInSearchPathOrderForDomain, so the plain and
    // enriched views rank keys alike.
    if (settings && settings->argumentDomain())
        rows.emplace_back(PlistValue::dictionary(detached(*settings->argumentDomain())),
                          PreferenceSearchPathSource::make(SourceType::CommandLineArguments, this));
    for (const std::string& name : {domain, std::string(kNSGlobalDomain)})
        for (auto& row : persistentNonGlobalDomainValuesSearchPathEnrichedForDomain(name))
            rows.push_back(std::move(row));
    rows.emplace_back(PlistValue::dictionary(legacyDomainForLanguages()),
                      PreferenceSearchPathSource::make(SourceType::LegacyLanguageSettings, this));
    rows.emplace_back(PlistValue::dictionary(settings ? detached(settings->registrationDomain()) : PlistDictionary()),
                      PreferenceSearchPathSource::make(SourceType::RegistrationDomain, this));
    return rows;
}

SearchPathEnrichedDictionary TRVFileAccessUserDefaults::effectivePersistentDomainValuesSearchPathEnrichedForDomain(
    const std::string& domain) {
    SearchPathEnrichedDictionary effective;
    mergeFromLowestRow(
        domainValuesSearchPathEnrichedForDomain(domain),
        [](const SearchPathEnrichedObject& row) {
            const PlistValue& object = row.object();
            // A row whose object is not a dictionary, such as the empty value of a missing file,
            // contributes no keys.
            return object.kind() == PlistValue::Kind::Dictionary ? object.dictionaryValue().get() : nullptr;
        },
        [&effective](const std::string& key, const PlistValue& value, const SearchPathEnrichedObject& row) {
            // insert_or_assign lets higher rows replace lower ones, and each key keeps the source
            // of the row that won.
            effective.insert_or_assign(key, SearchPathEnrichedObject(value, row.source()));
        });
    return effective;
}

}  // namespace orv
