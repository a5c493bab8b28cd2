#pragma once
// A preferences service held in memory that records every call, for tests and headless runs.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/PreferencesService.h"

namespace orv {

class RecordingPreferencesService final : public PreferencesService {
public:
    struct Call {
        enum class Kind { CopyKeyList, SetMultiple, Synchronize };
        Kind kind;
        PreferencesCoordinates coordinates;
        std::vector<std::string> keysSet;  // SetMultiple, in the order given
        std::vector<std::string> keysRemoved;
    };

    std::optional<std::vector<std::string>> copyKeyList(const PreferencesCoordinates& coordinates) override;
    void setMultiple(const PlistDictionary& keysToSet, const std::vector<std::string>& keysToRemove,
                     const PreferencesCoordinates& coordinates) override;
    bool synchronize(const PreferencesCoordinates& coordinates) override;

    // The values the service holds per coordinates (set directly to seed it).
    std::map<PreferencesCoordinates, PlistDictionary> values;
    std::vector<Call> calls;
    bool synchronizeResult = true;

    // The keys held at the coordinates, in the order they were set.
    std::vector<std::string> keysAt(const PreferencesCoordinates& coordinates) const;
};

}  // namespace orv
