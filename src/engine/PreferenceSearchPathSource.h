#pragma once
// One source of a domain's search path: the command-line arguments, a file of the domain or of
// the global domain, the legacy language settings or the registration domain. A file source
// knows the scope of its file, derived from the address through the engine's reverse mapping.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orv {

class TRVFileAccessUserDefaults;

class PreferenceSearchPathSource {
public:
    enum Type : std::int8_t {
        Unset = 0,
        CommandLineArguments = 1,
        DomainFile = 2,
        GlobalDomainFile = 3,
        LegacyLanguageSettings = 4,
        RegistrationDomain = 5,
    };

    // The engine maps file addresses to their scopes (setFileURL); it must outlive those calls.
    // Without one no address maps.
    explicit PreferenceSearchPathSource(const TRVFileAccessUserDefaults* engine = nullptr) : engine_(engine) {}
    static std::shared_ptr<PreferenceSearchPathSource> make(std::int8_t type,
                                                            const TRVFileAccessUserDefaults* engine = nullptr);

    std::int8_t type() const { return type_; }
    void setType(std::int8_t type) { type_ = type; }

    const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }
    // Keeps the address and derives the three flags from it: the scope of the file, and whether
    // it belongs to the global domain. No address, or one outside the preference folders, leaves
    // all three false.
    void setFileURL(std::optional<std::filesystem::path> url);

    bool isFileBasedForAnyUser() const { return anyUser_; }
    void setIsFileBasedForAnyUser(bool value) { anyUser_ = value; }
    bool isFileBasedForAnyHost() const { return anyHost_; }
    void setIsFileBasedForAnyHost(bool value) { anyHost_ = value; }
    bool isFileBasedForGlobalDomain() const { return globalDomain_; }
    void setIsFileBasedForGlobalDomain(bool value) { globalDomain_ = value; }

    // The text for the user; none for a type out of range (an unset source among them).
    std::optional<std::string> localizedDescription() const;
    // For diagnostics: "PreferenceSearchPathSource: from file 'PATH'\n" for a domain file,
    // "PreferenceSearchPathSource: type N\n" for all others.
    std::string description() const;

private:
    const TRVFileAccessUserDefaults* engine_;
    std::int8_t type_ = Unset;
    std::optional<std::filesystem::path> fileURL_;
    bool anyUser_ = false;
    bool anyHost_ = false;
    bool globalDomain_ = false;
};

using PreferenceSearchPathSourceRef = std::shared_ptr<PreferenceSearchPathSource>;

}  // namespace orv
