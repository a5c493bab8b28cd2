#pragma once
// The application's own settings store (what NSUserDefaults is to a Mac application). Lookup
// order: the argument domain, the application's domain, the global domain, the registration
// domain.
//
// - Argument domain: "-Key value" pairs of the process's command line; present only when the
//   command line has such pairs (argumentDomainForArguments tells how values are read).
// - Registration domain: in memory, filled by registerDefaults.
// - Persistent values: the application's domain ("com.veltran.app.orvendal") and the global
//   domain, read and written through a preference engine, so the settings file is an ordinary
//   preference file of the tree. All three file positions of each count, the ByHost file first.
//
// The engine in turn asks its store for the search path's command-line arguments, legacy
// language settings and registration domain. An engine made with a store that serves no engine
// yet attaches itself when it is set up and detaches when it goes away; without an engine the
// store answers from the arguments and the registration domain alone and keeps no changes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/PlistDictionary.h"
#include "model/PlistValue.h"

namespace orv {

class TRVFileAccessUserDefaults;

inline constexpr const char* kDateFormatStyleKey = "DateFormatStyle";
inline constexpr const char* kDisablePrivilegedAccessKey = "DisablePrivilegedAccess";
inline constexpr const char* kAllowGlobalDomainDeletionKey = "AllowGlobalDomainDeletion";

class SettingsStore {
public:
    // The process's store. Never destroyed, so that engines ending at exit may still detach.
    static SettingsStore& standardUserDefaults();

    // "DateFormatStyle" = 0 and "DisablePrivilegedAccess" = false: the only defaults the
    // application registers, before any setting is read (the app and orvendalctl alike).
    static PlistDictionary applicationRegisteredDefaults();
    void registerApplicationDefaults() { registerDefaults(applicationRegisteredDefaults()); }

    // The argument domain of a command line (the arguments after the program name), none when it
    // holds no pair. An argument of the form -Key (one dash and at least one more character)
    // takes the next argument as its value, whatever that looks like, so "-Offset -5" works;
    // every other argument is passed over. A later pair replaces an earlier one of the same key.
    static std::optional<PlistDictionary> argumentDomainForArguments(const std::vector<std::string>& arguments);
    // A value text as the argument domain reads it. A plain decimal number (an optional sign,
    // digits, and for a real a decimal point or an exponent) becomes an integer or a real, as
    // the platform's argument domain gives it; an integer beyond 64 bits stays text. Anything
    // else is read as an OpenStep property list: "(a, b)" an array, "{k = v;}" a dictionary,
    // "<cafe>" data, '"123"' the string 123 (quote a number to keep it text); nested values stay
    // strings. Text that is no OpenStep value is the string itself.
    static PlistValue argumentValueFromText(const std::string& text);

    explicit SettingsStore(std::string applicationDomain = "com.veltran.app.orvendal");
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    const std::string& applicationDomain() const { return applicationDomain_; }

    // --- the domains ---
    // Replaces the argument domain by that of the command line.
    void setArguments(const std::vector<std::string>& arguments) {
        argumentDomain_ = argumentDomainForArguments(arguments);
    }
    const std::optional<PlistDictionary>& argumentDomain() const { return argumentDomain_; }
    // Adds the pairs to the registration domain, replacing the values of present keys.
    void registerDefaults(const PlistDictionary& defaults);
    const PlistDictionary& registrationDomain() const { return registration_; }

    // The engine that holds the persistent values; none detaches.
    void setEngine(TRVFileAccessUserDefaults* engine);
    TRVFileAccessUserDefaults* engine() const { return engine_; }
    // Calls back once the persistent values can be read: at once when an engine serves the store,
    // else when the next one attaches. The application makes its engine only when launching has
    // finished, so what is decided by a saved setting at start waits for it.
    void callWhenPersistent(std::function<void()> callback);

    // --- reading ---
    std::optional<PlistValue> objectForKey(const std::string& key) const;
    // All four domains merged, the higher ones winning.
    PlistDictionary dictionaryRepresentation() const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<PlistValue> arrayForKey(const std::string& key) const;
    std::optional<PlistValue> dictionaryForKey(const std::string& key) const;
    std::optional<PlistValue> dataForKey(const std::string& key) const;
    // Numbers, and text that reads as one, convert; boolForKey also takes YES and true (in any
    // case) as true. Anything else gives false or 0.
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const { return static_cast<float>(doubleForKey(key)); }

    // --- writing: the application's domain, this user on any computer, through the engine ---
    // Changes reach the file at synchronize (or when the engine ends). False when there is no
    // engine or the value cannot be stored.
    bool setObject(const PlistValue& value, const std::string& key);
    bool setBool(bool value, const std::string& key) { return setObject(PlistValue::boolean(value), key); }
    bool setInteger(std::int64_t value, const std::string& key) { return setObject(PlistValue::integer(value), key); }
    bool setDouble(double value, const std::string& key) { return setObject(PlistValue::real(value), key); }
    void removeObjectForKey(const std::string& key);
    bool synchronize();

private:
    const PlistValue* persistentValueForKey(const std::string& domain, const std::string& key) const;

    std::string applicationDomain_;
    std::optional<PlistDictionary> argumentDomain_;
    PlistDictionary registration_;
    TRVFileAccessUserDefaults* engine_ = nullptr;
    std::vector<std::function<void()>> whenPersistent_;
};

}  // namespace orv
