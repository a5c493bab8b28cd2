#include "engine/FilePreferencesService.h"

#include "engine/TRVFileAccessUserDefaults.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

struct FileValues {
    std::optional<PlistDictionary> values;  // none: no file, or no dictionary in it
    std::optional<TRVPropertyListFormat> format;
};

FileValues readValues(const fs::path& file) {
    std::string bytes;
    if (!readWholeFile(file, bytes))
        return {};
    TRVPropertyListFormat format = TRVPropertyListFormat::Binary;
    auto value = TRVPropertyListSerialization::propertyListWithData(bytes, &format);
    if (!value || !value->isDictionary())
        return {std::nullopt, format};
    PlistValue plain = TRVPropertyListSerialization::propertyListForPropertyListWithSortedDictionaries(*value);
    return {*plain.dictionaryValue(), format};
}

}  // namespace

std::optional<fs::path> FilePreferencesService::fileForCoordinates(const PreferencesCoordinates& coordinates) const {
    const bool anyUser = coordinates.isAnyUser(), anyHost = coordinates.isAnyHost();
    if (anyUser && anyHost)
        return std::nullopt;
    const std::string& application = coordinates.application;
    if (application == kCFPreferencesAnyApplication)
        return engine_.preferencesFileURLForDomain(kNSGlobalDomain, anyUser, anyHost, std::nullopt);
    if (!application.empty() && application.front() == '/') {
        // Only preference files of the tree, in the scope asked for.
        const fs::path file = fs::path(application).lexically_normal();
        auto affected = engine_.getAffectedDomain(file);
        if (!affected || affected->anyUser != anyUser || affected->anyHost != anyHost)
            return std::nullopt;
        return file;
    }
    return engine_.preferencesFileURLForDomain(application, anyUser, anyHost, std::nullopt);
}

PlistDictionary& FilePreferencesService::valuesAt(const fs::path& file) {
    auto it = pending_.find(file);
    if (it == pending_.end())
        it = pending_.emplace(file, readValues(file).values.value_or(PlistDictionary())).first;
    return it->second;
}

std::optional<std::vector<std::string>> FilePreferencesService::copyKeyList(const PreferencesCoordinates& coordinates) {
    auto file = fileForCoordinates(coordinates);
    if (!file)
        return std::nullopt;
    std::vector<std::string> keys;
    if (auto it = pending_.find(*file); it != pending_.end()) {
        for (const auto& entry : it->second)
            keys.push_back(entry.first);
    } else if (auto values = readValues(*file).values) {
        for (const auto& entry : *values)
            keys.push_back(entry.first);
    }
    if (keys.empty())
        return std::nullopt;
    return keys;
}

void FilePreferencesService::setMultiple(const PlistDictionary& keysToSet, const std::vector<std::string>& keysToRemove,
                                         const PreferencesCoordinates& coordinates) {
    auto file = fileForCoordinates(coordinates);
    if (!file)
        return;
    PlistDictionary& values = valuesAt(*file);
    for (const auto& [key, value] : keysToSet)
        values.setObject(value, key);
    for (const std::string& key : keysToRemove)
        values.removeObjectForKey(key);
}

bool FilePreferencesService::synchronize(const PreferencesCoordinates& coordinates) {
    auto file = fileForCoordinates(coordinates);
    if (!file)
        return false;
    auto it = pending_.find(*file);
    if (it == pending_.end())
        return true;
    const PlistDictionary values = std::move(it->second);
    pending_.erase(it);

    FileValues current = readValues(*file);
    const PlistValue wanted = PlistValue::dictionary(values);
    if (current.values && isEqual(PlistValue::dictionary(*current.values), wanted))
        return true;
    // A file we can only read in its text form is written in the engine's form.
    const TRVPropertyListFormat format =
        current.format == TRVPropertyListFormat::XML ? TRVPropertyListFormat::XML : TRVPropertyListFormat::Binary;
    TRVError error;
    auto bytes = TRVPropertyListSerialization::dataWithPropertyList(wanted, format, &error);
    if (!bytes) {
        Log::write(LogLevel::Error, "FilePreferencesService",
                   "cannot write the values of '" + coordinates.application + "': " + error.description());
        return false;
    }
    std::error_code ec;
    fs::create_directories(file->parent_path(), ec);
    if (FileResult result = writeFileAtomically(*file, *bytes); !result) {
        Log::write(LogLevel::Error, "FilePreferencesService", result.message);
        return false;
    }
    return true;
}

}  // namespace orv
