#include "shell/SoftwareUpdateInfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "model/PlistDictionary.h"
#include "model/TRVMutableSortedDictionary.h"

namespace orv {

namespace {

// The entries of a dictionary in its order.
std::vector<std::pair<std::string, const PlistValue*>> entries(const PlistValue& dictionary) {
    std::vector<std::pair<std::string, const PlistValue*>> result;
    if (dictionary.kind() == PlistValue::Kind::Dictionary) {
        for (const auto& [key, value] : *dictionary.dictionaryValue())
            result.emplace_back(key, &value);
    } else if (dictionary.kind() == PlistValue::Kind::SortedDictionary) {
        dictionary.sortedDictionaryValue()->forEachInOrder(
            [&](const std::string& key, const PlistValue& value) { result.emplace_back(key, &value); });
    }
    return result;
}

bool isNonEmptyString(const PlistValue* value) {
    return value && value->kind() == PlistValue::Kind::String && !value->stringValue().empty();
}

bool isNumber(const PlistValue* value) {
    return value && (value->kind() == PlistValue::Kind::Integer || value->kind() == PlistValue::Kind::Real);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmedFront(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return text.substr(i);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Lower case, "_" as "-".
std::string normalizedLanguage(std::string_view code) {
    std::string result(code);
    for (char& c : result) {
        if (c == '_')
            c = '-';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::string languagePart(const std::string& normalized) {
    return normalized.substr(0, normalized.find('-'));
}

}  // namespace

std::optional<std::string> SoftwareUpdateInfo::problemOfUpdateInfo(const PlistValue& description) {
    const auto at = [&](const char* key) { return valueForKey(description, key); };
    if (!isNonEmptyString(at(kTRVBuildNumberKey)))
        return "received invalid update info: build number error";
    if (!isNonEmptyString(at(kTRVMinimumOSVersionKey)))
        return "received invalid update info: OS version error";
    if (!isNumber(at(kTRVProductCodeKey)))
        return "received invalid update info: product SKU error";
    if (!isNonEmptyString(at(kTRVProductNameKey)))
        return "received invalid update info: product name error";
    const PlistValue* urls = at(kTRVProductURLsKey);
    if (!urls || !urls->isDictionary())
        return "received invalid update info: product URL error";
    const auto languages = entries(*urls);
    for (const auto& [language, address] : languages)
        if (language.empty())
            return "received invalid update info: localization key error";
    for (const auto& [language, address] : languages)
        if (!isNonEmptyString(address))
            return "received invalid update info: error in URL for language '" + language + "'";
    const PlistValue* date = at(kTRVReleaseDateKey);
    if (!date || date->kind() != PlistValue::Kind::Date)
        return "received invalid update info: release date error";
    if (!isNonEmptyString(at(kTRVVersionNumberKey)))
        return "received invalid update info: version specificier error";
    return std::nullopt;
}

const PlistValue* SoftwareUpdateInfo::value(const char* key) const {
    return valueForKey(description_, key);
}

std::optional<std::string> SoftwareUpdateInfo::string(const char* key) const {
    const PlistValue* v = value(key);
    if (!v || v->kind() != PlistValue::Kind::String)
        return std::nullopt;
    return v->stringValue();
}

std::optional<double> SoftwareUpdateInfo::releaseDate() const {
    const PlistValue* v = value(kTRVReleaseDateKey);
    if (!v || v->kind() != PlistValue::Kind::Date)
        return std::nullopt;
    return v->dateValue();
}

std::int64_t SoftwareUpdateInfo::productCode() const {
    const PlistValue* v = value(kTRVProductCodeKey);
    if (!v)
        return 0;
    if (v->kind() == PlistValue::Kind::Integer)
        return v->int64Value();
    if (v->kind() == PlistValue::Kind::Real) {
        const double d = v->realValue();
        if (std::isnan(d))
            return 0;
        // Outside the range the conversion would be undefined.
        if (d >= 9223372036854775807.0)
            return std::numeric_limits<std::int64_t>::max();
        if (d <= -9223372036854775808.0)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    return 0;
}

std::uint64_t SoftwareUpdateInfo::minimumOSVersionCode() const {
    const std::optional<std::string> digits = string(kTRVMinimumOSVersionKey);
    return digits ? hexadecimalNumberFromText(*digits) : 0;
}

std::vector<std::pair<std::string, std::string>> SoftwareUpdateInfo::productURLs() const {
    std::vector<std::pair<std::string, std::string>> result;
    if (const PlistValue* urls = value(kTRVProductURLsKey))
        for (const auto& [language, address] : entries(*urls))
            if (address->kind() == PlistValue::Kind::String)
                result.emplace_back(language, address->stringValue());
    return result;
}

bool SoftwareUpdateInfo::isRelevantUpdate(double appVersion, std::int64_t systemVersionCode) const {
    if (systemVersionCode < 0 || static_cast<std::uint64_t>(systemVersionCode) < minimumOSVersionCode())
        return false;
    const std::optional<std::string> version = versionNumber();
    return version && decimalNumberFromText(*version) > appVersion;
}

std::optional<std::string> SoftwareUpdateInfo::localizedProductURL(
    const std::vector<std::string>& preferredLanguages) const {
    const auto urls = productURLs();
    std::vector<std::string> languages;
    for (const auto& [language, address] : urls)
        languages.push_back(language);
    const std::optional<std::string> pick = preferredLocalization(languages, preferredLanguages);
    if (!pick || pick->empty())
        return std::nullopt;
    for (const auto& [language, address] : urls)
        if (language == *pick)
            return address.empty() ? std::nullopt : std::optional<std::string>(address);
    return std::nullopt;
}

double decimalNumberFromText(std::string_view text) {
    text = trimmedFront(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Only digits start a number: the reader below would also take "inf" and "nan".
    const bool startsNumber =
        !text.empty() && (isDigit(text.front()) || (text.front() == '.' && text.size() > 1 && isDigit(text[1])));
    if (!startsNumber)
        return 0;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large reads as infinite, too small as 0, as the platform reader gives them.
        const std::string_view number(text.data(), static_cast<std::size_t>(end - text.data()));
        const std::size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

std::uint64_t hexadecimalNumberFromText(std::string_view text) {
    text = trimmedFront(text);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    std::uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4))
            return std::numeric_limits<std::uint64_t>::max();
        value = (value << 4) | digit;
    }
    return value;
}

std::string bestSupportedLanguageCodeForLanguageCode(std::string_view code) {
    if (code == "en" || code == "de")
        return std::string(code);
    const std::size_t dash = code.find('-');
    // "-CH" would name a notes file of no language.
    if (dash != std::string_view::npos && dash > 0)
        return std::string(code.substr(0, dash));
    return "en";
}

std::optional<std::string> preferredLocalization(const std::vector<std::string>& available,
                                                 const std::vector<std::string>& preferredLanguages) {
    if (available.empty())
        return std::nullopt;
    std::vector<std::string> normalized;
    normalized.reserve(available.size());
    for (const std::string& language : available)
        normalized.push_back(normalizedLanguage(language));
    const auto find = [&](auto&& matches) -> std::optional<std::string> {
        for (std::size_t i = 0; i < available.size(); ++i)
            if (matches(normalized[i]))
                return available[i];
        return std::nullopt;
    };
    for (const std::string& preferred : preferredLanguages) {
        const std::string wanted = normalizedLanguage(preferred);
        const std::string language = languagePart(wanted);
        if (auto same = find([&](const std::string& a) { return a == wanted; }))
            return same;
        if (auto plain = find([&](const std::string& a) { return a == language; }))
            return plain;
        if (auto regional = find([&](const std::string& a) { return languagePart(a) == language; }))
            return regional;
    }
    if (auto english = find([](const std::string& a) { return a == "en"; }))
        return english;
    if (auto english = find([](const std::string& a) { return languagePart(a) == "en"; }))
        return english;
    return available.front();
}

}  // namespace orv
