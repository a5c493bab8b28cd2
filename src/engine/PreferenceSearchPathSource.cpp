/*
 * Implements the search-path source: make builds a shared source of a given type, setFileURL keeps
 * a file address and asks the engine's reverse mapping for the domain and scope it belongs to, and
 * the two description methods turn the type and flags into user text or a diagnostic line.
 */
#include "engine/PreferenceSearchPathSource.h"

#include "engine/TRVFileAccessUserDefaults.h"
#include "platform/Localized.h"

namespace orv {

std::shared_ptr<PreferenceSearchPathSource> PreferenceSearchPathSource::make(std::int8_t type,
                                                                             const TRVFileAccessUserDefaults* engine) {
    auto source = std::make_shared<PreferenceSearchPathSource>(engine);
    source->setType(type);
    return source;
}

void PreferenceSearchPathSource::setFileURL(std::optional<std::filesystem::path> url) {
    fileURL_ = std::move(url);
    // The flags are reset before mapping, so a new address never keeps the previous address's
    // scope.
    anyUser_ = anyHost_ = globalDomain_ = false;
    if (!fileURL_ || !engine_)
        return;
    if (auto affected = engine_->getAffectedDomain(*fileURL_)) {
        anyUser_ = affected->anyUser;
        anyHost_ = affected->anyHost;
        globalDomain_ = affected->domain == kNSGlobalDomain;
    }
}

std::optional<std::string> PreferenceSearchPathSource::localizedDescription() const {
    switch (type_) {
    case CommandLineArguments: return localized("command line arguments");
    case DomainFile:
    // An unmapped file source has all flags false and reads "settings for this application, this
    // user, this computer".
    case GlobalDomainFile:
        // The pattern joins the three parts and is not translated.
        return localized(globalDomain_ ? "settings for all applications" : "settings for this application") + ", " +
               localized(anyUser_ ? "any user" : "this user") + ", " +
               localized(anyHost_ ? "any computer" : "this computer");
    case LegacyLanguageSettings: return localized("legacy language settings");
    case RegistrationDomain: return localized("fallback settings (Registration Domain)");
    default: return std::nullopt;
    }
}

std::string PreferenceSearchPathSource::description() const {
    if (type_ == DomainFile)
        return "PreferenceSearchPathSource: from file '" + (fileURL_ ? fileURL_->string() : "(null)") + "'\n";
    return "PreferenceSearchPathSource: type " + std::to_string(type_) + "\n";
}

}  // namespace orv
