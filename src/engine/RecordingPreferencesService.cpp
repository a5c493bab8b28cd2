#include "engine/RecordingPreferencesService.h"

namespace orv {

std::optional<std::vector<std::string>> RecordingPreferencesService::copyKeyList(
    const PreferencesCoordinates& coordinates) {
    calls.push_back({Call::Kind::CopyKeyList, coordinates, {}, {}});
    std::vector<std::string> keys = keysAt(coordinates);
    if (keys.empty())
        return std::nullopt;
    return keys;
}

void RecordingPreferencesService::setMultiple(const PlistDictionary& keysToSet,
                                              const std::vector<std::string>& keysToRemove,
                                              const PreferencesCoordinates& coordinates) {
    Call call{Call::Kind::SetMultiple, coordinates, {}, keysToRemove};
    PlistDictionary& held = values[coordinates];
    for (const auto& [key, value] : keysToSet) {
        call.keysSet.push_back(key);
        held.setObject(value, key);
    }
    for (const std::string& key : keysToRemove)
        held.removeObjectForKey(key);
    calls.push_back(std::move(call));
}

bool RecordingPreferencesService::synchronize(const PreferencesCoordinates& coordinates) {
    calls.push_back({Call::Kind::Synchronize, coordinates, {}, {}});
    return synchronizeResult;
}

std::vector<std::string> RecordingPreferencesService::keysAt(const PreferencesCoordinates& coordinates) const {
    std::vector<std::string> keys;
    if (auto it = values.find(coordinates); it != values.end())
        for (const auto& entry : it->second)
            keys.push_back(entry.first);
    return keys;
}

}  // namespace orv
