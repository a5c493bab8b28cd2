#pragma once
// The preferences service where there is no system service: the preference files are the
// service's whole state. Synchronising makes the file of the coordinates hold exactly the values
// set there, and writes it only when it holds something else, so a document's own save is not
// written a second time.

#include <filesystem>
#include <map>
#include <optional>

#include "engine/PreferencesService.h"

namespace orv {

class TRVFileAccessUserDefaults;

class FilePreferencesService final : public PreferencesService {
public:
    // The engine gives the file locations; it must outlive the service.
    explicit FilePreferencesService(const TRVFileAccessUserDefaults& engine) : engine_(engine) {}

    std::optional<std::vector<std::string>> copyKeyList(const PreferencesCoordinates& coordinates) override;
    void setMultiple(const PlistDictionary& keysToSet, const std::vector<std::string>& keysToRemove,
                     const PreferencesCoordinates& coordinates) override;
    bool synchronize(const PreferencesCoordinates& coordinates) override;

    // The file the coordinates name: the global domain's for the any-application identifier, the
    // path itself for a path that is a preference file, else the domain's file in the scope. None
    // for the scope of any user and any host, and for a path that is no preference file.
    std::optional<std::filesystem::path> fileForCoordinates(const PreferencesCoordinates& coordinates) const;

    struct FileValues;

private:
    FileValues readAt(const std::filesystem::path& file) const;
    // The values at the coordinates: those set and not yet synchronised, else the file's.
    PlistDictionary& valuesAt(const std::filesystem::path& file);

    const TRVFileAccessUserDefaults& engine_;
    std::map<std::filesystem::path, PlistDictionary> pending_;
};

}  // namespace orv
