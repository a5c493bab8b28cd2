#include "engine/FilePreferencesService.h"

#include <cerrno>

#include "engine/TRVFileAccessUserDefaults.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"

namespace orv {

namespace fs = std::filesystem;

struct FilePreferencesService::FileValues {
    std::optional<PlistDictionary> values;  // none: no file, or no dictionary in it
    std::optional<TRVPropertyListFormat> format;
    std::optional<std::string> failure;  // the file exists but gave no values: why
};

namespace {

using FileValues = FilePreferencesService::FileValues;

FileValues readValues(const fs::path& file) {
    std::string bytes;
    if (FileResult result = readWholeFile(file, bytes); !result) {
        if (result.errnoValue == ENOENT || result.errnoValue == ENOTDIR)
            return {};
        return {std::nullopt, std::nullopt, result.reason};
    }
    if (bytes.empty())
        return {};
    TRVPropertyListFormat format = TRVPropertyListFormat::Binary;
    TRVError error;
    auto value = TRVPropertyListSerialization::propertyListWithData(bytes, &format, &error);
    if (!value)
        return {std::nullopt, std::nullopt, "not a property list: " + error.description()};
    if (!value->isDictionary())
        return {std::nullopt, format, "its property list is no dictionary"};
    PlistValue plain = TRVPropertyListSerialization::propertyListForPropertyListWithSortedDictionaries(*value);
    return {*plain.dictionaryValue(), format, std::nullopt};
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

FileValues FilePreferencesService::readAt(const fs::path& file) const {
    auto resolved = engine_.resolvedFileURL(file);
    if (!resolved)
        return {std::nullopt, std::nullopt, "its symbolic link leads out of the tree"};
    return readValues(*resolved);
}

PlistDictionary& FilePreferencesService::valuesAt(const fs::path& file) {
    auto it = pending_.find(file);
    if (it == pending_.end())
        it = pending_.emplace(file, readAt(file).values.value_or(PlistDictionary())).first;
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
    } else if (auto values = readAt(*file).values) {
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
    // Kept until written: a failed write leaves them for the next synchronisation.
    const PlistDictionary values = it->second;

    auto destination = engine_.effectiveDestinationURLForWriteOperationAtURL(*file);
    if (!destination) {
        Log::write(LogLevel::Error, "FilePreferencesService",
                   file->string() + ": its symbolic link leads out of the tree; it is left as it is");
        return false;
    }
    std::error_code ec;
    fs::create_directories(destination->parent_path(), ec);
    FolderLock lock(destination->parent_path());
    if (!lock.held() && lock.result().errnoValue == 0) {
        Log::write(LogLevel::Error, "FilePreferencesService", lock.result().message);
        return false;
    }
    FileValues current = readValues(*destination);
    if (current.failure) {
        // What the file holds was never shown, so it is not replaced.
        Log::write(LogLevel::Error, "FilePreferencesService",
                   file->string() + ": could not be read (" + *current.failure + "); it is left as it is");
        return false;
    }
    const PlistValue wanted = PlistValue::dictionary(values);
    if (current.values && isEqual(PlistValue::dictionary(*current.values), wanted)) {
        pending_.erase(*file);
        return true;
    }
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
    if (FileResult result = writeFileAtomically(*destination, *bytes); !result) {
        Log::write(LogLevel::Error, "FilePreferencesService", result.message);
        return false;
    }
    pending_.erase(*file);
    return true;
}

}  // namespace orv
