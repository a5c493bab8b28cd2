#include "engine/SettingsStore.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/TRVFileAccessUserDefaults.h"
#include "model/TRVOpenStepPropertyListReader.h"
#include "platform/Log.h"

namespace orv {

namespace {

constexpr const char* kClassName = "SettingsStore";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal number as the whole text: an integer, or a real with a point or an exponent.
std::optional<PlistValue> decimalNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t intStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    const std::size_t intDigits = i - intStart;
    std::size_t fracDigits = 0;
    bool point = false, exponent = false;
    if (i < text.size() && text[i] == '.') {
        point = true;
        ++i;
        const std::size_t fracStart = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        fracDigits = i - fracStart;
    }
    if (intDigits + fracDigits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        exponent = true;
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t expStart = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        if (i == expStart)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;

    // from_chars takes no plus sign.
    std::string_view digits = text.front() == '+' ? text.substr(1) : text;
    const char* first = digits.data();
    const char* last = first + digits.size();
    if (!point && !exponent) {
        std::int64_t n = 0;
        if (auto r = std::from_chars(first, last, n); r.ec == std::errc() && r.ptr == last)
            return PlistValue::integer(n);
        std::uint64_t u = 0;
        if (auto r = std::from_chars(first, last, u); r.ec == std::errc() && r.ptr == last)
            return PlistValue::unsignedInteger(u);
        return std::nullopt;  // beyond 64 bits: kept as text rather than rounded
    }
    double d = 0;
    if (auto r = std::from_chars(first, last, d); r.ec == std::errc() && r.ptr == last && std::isfinite(d))
        return PlistValue::real(d);
    return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A value's reading as a number: numbers and booleans as they are, text that is a decimal number.
std::optional<PlistValue> numericReading(const std::optional<PlistValue>& value) {
    if (!value)
        return std::nullopt;
    switch (value->kind()) {
    case PlistValue::Kind::Boolean:
    case PlistValue::Kind::Integer:
    case PlistValue::Kind::Real: return value;
    case PlistValue::Kind::String: return decimalNumber(trimmed(value->stringValue()));
    default: return std::nullopt;
    }
}

}  // namespace

SettingsStore& SettingsStore::standardUserDefaults() {
    static SettingsStore* store = new SettingsStore();
    return *store;
}

PlistDictionary SettingsStore::applicationRegisteredDefaults() {
    PlistDictionary defaults;
    defaults.setObject(PlistValue::integer(0), kDateFormatStyleKey);
    defaults.setObject(PlistValue::boolean(false), kDisablePrivilegedAccessKey);
    return defaults;
}

std::optional<PlistDictionary> SettingsStore::argumentDomainForArguments(const std::vector<std::string>& arguments) {
    PlistDictionary domain;
    bool any = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a.size() < 2 || a[0] != '-' || a[1] == '-' || i + 1 >= arguments.size())
            continue;
        domain.setObject(argumentValueFromText(arguments[i + 1]), a.substr(1));
        any = true;
        ++i;
    }
    if (!any)
        return std::nullopt;
    return domain;
}

PlistValue SettingsStore::argumentValueFromText(const std::string& text) {
    if (auto number = decimalNumber(text))
        return *number;
    auto read = TRVOpenStepPropertyListReader::read(text);
    if (read.value && !read.value->isNone())
        return std::move(*read.value);
    return PlistValue::string(text);
}

SettingsStore::SettingsStore(std::string applicationDomain) : applicationDomain_(std::move(applicationDomain)) {}

void SettingsStore::setEngine(TRVFileAccessUserDefaults* engine) {
    engine_ = engine;
    if (!engine)
        return;
    // Taken out first: a callback that asks for another one has it called at once.
    for (auto& callback : std::exchange(whenPersistent_, {}))
        callback();
}

void SettingsStore::callWhenPersistent(std::function<void()> callback) {
    if (engine_)
        callback();
    else
        whenPersistent_.push_back(std::move(callback));
}

void SettingsStore::registerDefaults(const PlistDictionary& defaults) {
    for (const auto& [key, value] : defaults)
        registration_.setObject(deepCopy(value), key);
}

const PlistValue* SettingsStore::persistentValueForKey(const std::string& domain, const std::string& key) const {
    if (!engine_)
        return nullptr;
    const auto* entries = engine_->cacheEntriesForDomain(domain);
    if (!entries)
        return nullptr;
    // Position order is search-path order: this computer, any computer, all users.
    for (const auto& entry : *entries)
        if (entry->values)
            if (const PlistValue* value = entry->values->objectForKey(key))
                return value;
    return nullptr;
}

std::optional<PlistValue> SettingsStore::objectForKey(const std::string& key) const {
    if (key.empty())
        return std::nullopt;
    const PlistValue* found = nullptr;
    if (argumentDomain_)
        found = argumentDomain_->objectForKey(key);
    if (!found)
        found = persistentValueForKey(applicationDomain_, key);
    if (!found && applicationDomain_ != kNSGlobalDomain)
        found = persistentValueForKey(kNSGlobalDomain, key);
    if (!found)
        found = registration_.objectForKey(key);
    // A copy of its own, so that no caller changes the store's containers in place.
    return found ? std::optional<PlistValue>(deepCopy(*found)) : std::nullopt;
}

PlistDictionary SettingsStore::dictionaryRepresentation() const {
    PlistDictionary merged;
    auto add = [&merged](const PlistDictionary& values) {
        for (const auto& [key, value] : values)
            merged.setObject(deepCopy(value), key);
    };
    add(registration_);
    if (engine_) {
        for (const std::string& domain : {std::string(kNSGlobalDomain), applicationDomain_}) {
            const auto* entries = engine_->cacheEntriesForDomain(domain);
            if (!entries)
                continue;
            for (auto it = entries->rbegin(); it != entries->rend(); ++it)
                if ((*it)->values)
                    add(*(*it)->values);
        }
    }
    if (argumentDomain_)
        add(*argumentDomain_);
    return merged;
}

std::optional<std::string> SettingsStore::stringForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (value && value->kind() == PlistValue::Kind::String)
        return value->stringValue();
    return std::nullopt;
}

std::optional<PlistValue> SettingsStore::arrayForKey(const std::string& key) const {
    auto value = objectForKey(key);
    return value && value->kind() == PlistValue::Kind::Array ? value : std::nullopt;
}

std::optional<PlistValue> SettingsStore::dictionaryForKey(const std::string& key) const {
    auto value = objectForKey(key);
    return value && value->isDictionary() ? value : std::nullopt;
}

std::optional<PlistValue> SettingsStore::dataForKey(const std::string& key) const {
    auto value = objectForKey(key);
    return value && value->kind() == PlistValue::Kind::Data ? value : std::nullopt;
}

bool SettingsStore::boolForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (value && value->kind() == PlistValue::Kind::String) {
        const auto text = trimmed(value->stringValue());
        if (equalsIgnoringCase(text, "yes") || equalsIgnoringCase(text, "true"))
            return true;
    }
    return doubleForKey(key) != 0;
}

std::int64_t SettingsStore::integerForKey(const std::string& key) const {
    auto number = numericReading(objectForKey(key));
    if (!number)
        return 0;
    switch (number->kind()) {
    case PlistValue::Kind::Boolean: return number->boolValue() ? 1 : 0;
    case PlistValue::Kind::Integer:
        if (number->isUnsignedInteger())
            return std::numeric_limits<std::int64_t>::max();
        return number->int64Value();
    default: break;
    }
    const double d = number->realValue();
    if (std::isnan(d))
        return 0;
    if (d >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

double SettingsStore::doubleForKey(const std::string& key) const {
    auto number = numericReading(objectForKey(key));
    if (!number)
        return 0;
    switch (number->kind()) {
    case PlistValue::Kind::Boolean: return number->boolValue() ? 1.0 : 0.0;
    case PlistValue::Kind::Integer:
        return number->isUnsignedInteger() ? static_cast<double>(number->uint64Value())
                                           : static_cast<double>(number->int64Value());
    default: return number->realValue();
    }
}

bool SettingsStore::setObject(const PlistValue& value, const std::string& key) {
    if (!engine_) {
        Log::write(LogLevel::Default, kClassName,
                   "cannot store the value for key '" + key + "' without a preference engine.");
        return false;
    }
    if (key.empty() || !TRVFileAccessUserDefaults::isValidObjectForUserDefaults(value)) {
        engine_->setValue(value, key, applicationDomain_, false, true);  // logs why
        return false;
    }
    engine_->setValue(value, key, applicationDomain_, false, true);
    return true;
}

void SettingsStore::removeObjectForKey(const std::string& key) {
    if (engine_)
        engine_->removeValueForKey(key, applicationDomain_, false, true);
}

bool SettingsStore::synchronize() { return engine_ && engine_->synchronizeDomain(applicationDomain_, false, true); }

}  // namespace orv
