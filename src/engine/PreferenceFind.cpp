/*
 * Implements the preference search. domainNamesAsListed gathers each domain name once over three
 * scopes and sorts the result. A PreferenceFinder takes that list when it is built, and each
 * searchNextDomain call reads the next domain's files from disk, parses them, and matches the
 * search text against top-level keys and against values flattened by
 * oneLineStringForPreferenceValue. Case-insensitive matching compares folded forms: the search
 * text is folded once, each candidate on every comparison.
 */
#include "engine/PreferenceFind.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "engine/TRVFileAccessUserDefaults.h"
#include "model/PlistDictionary.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"
#include "platform/TextCompare.h"

namespace orv {

namespace fs = std::filesystem;

std::vector<std::string> domainNamesAsListed(const TRVFileAccessUserDefaults& engine,
                                             const std::function<void()>& betweenScopes) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> names;
    for (const PreferenceScope scope :
         {PreferenceScope{false, false}, PreferenceScope{false, true}, PreferenceScope{true, false}}) {
        // The first scope that lists a name keeps it; later duplicates are dropped, since seen
        // holds a copy before the name is moved.
        for (std::string& name : engine.domainNamesForAnyUser(scope.anyUser, scope.anyHost))
            if (seen.insert(name).second)
                names.push_back(std::move(name));
        if (betweenScopes)
            betweenScopes();
    }
    // Case-insensitive order with byte order as tiebreak, so names differing only in case still
    // sort deterministically: "A.b" comes before "a.b".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int order = caseInsensitiveCompare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

namespace {

// "%g" with the locale's decimal separator. to_chars gives what "%g" gives in the C locale
// without formatting through stdio and asking for the process's locale for every number.
std::string numberText(double number, const std::string& decimalPoint) {
    char buffer[64];
    // Six significant digits in general format, as "%g": 1234567.0 gives "1.23457e+06" and 0.5
    // gives "0.5".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 6);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (decimalPoint != ".")
        if (const auto at = text.find('.'); at != std::string::npos)
            text.replace(at, 1, decimalPoint);
    return text;
}

// caseFolded, with the ASCII prefix (most keys and values are ASCII throughout) folded in place:
// caseFolded leaves ASCII other than A-Z as it is and decodes the rest independently of it.
void foldInto(std::string_view text, std::string& out) {
    // Copies the text, then lowers A-Z byte by byte up to the first byte of 0x80 or above; only
    // the tail from there goes through caseFolded and replaces the copied tail.
    out.assign(text);
    std::size_t i = 0;
    for (; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 0x80)
            break;
        if (c >= 'A' && c <= 'Z')
            out[i] = static_cast<char>(c + 32);
    }
    if (i < out.size()) {
        out.resize(i);
        out += caseFolded(text.substr(i));
    }
}

// Appends the one-line form; false once the budget is spent.
bool appendOneLine(const PlistValue& value, const std::string& decimalPoint, std::string& out, std::size_t maxBytes,
                   bool* none) {
    // The budget is checked on entry, so a container stops appending as soon as one of its
    // elements has filled it.
    if (out.size() >= maxBytes)
        return false;
    switch (value.kind()) {
        case PlistValue::Kind::None:
        case PlistValue::Kind::Data:
        case PlistValue::Kind::Date:
            return true;
        case PlistValue::Kind::String:
            // A string is cut to the bytes still left: with maxBytes 10, 7 bytes written and
            // "abcdef" next, "abc" is appended and false stops every enclosing container.
            out.append(value.stringValue(), 0, maxBytes - out.size());
            return out.size() < maxBytes;
        case PlistValue::Kind::Boolean:
            out += value.boolValue() ? "1" : "0";
            return true;
        case PlistValue::Kind::Integer:
            // Integers go through double, so values beyond 2^53 lose precision and large ones
            // print with an exponent: 10000000 gives "1e+07".
            out += numberText(value.isUnsignedInteger() ? static_cast<double>(value.uint64Value())
                                                        : static_cast<double>(value.int64Value()),
                              decimalPoint);
            return true;
        case PlistValue::Kind::Real:
            out += numberText(value.realValue(), decimalPoint);
            return true;
        // Each element is preceded by a blank, so an array of 1 and "a" gives " 1 a"; a UID
        // element writes "(null)".
        case PlistValue::Kind::Array:
            for (const PlistValue& element : *value.arrayValue()) {
                out += ' ';
                bool elementNone = false;
                if (!appendOneLine(element, decimalPoint, out, maxBytes, &elementNone))
                    return false;
                if (elementNone)
                    out += "(null)";
            }
            return true;
        case PlistValue::Kind::Dictionary:
            for (const auto& [key, element] : *value.dictionaryValue()) {
                out += ' ';
                out += key;
                out += ' ';
                bool elementNone = false;
                if (!appendOneLine(element, decimalPoint, out, maxBytes, &elementNone))
                    return false;
                if (elementNone)
                    out += "(null)";
            }
            return true;
        case PlistValue::Kind::SortedDictionary: {
            bool within = true;
            // forEachInOrder offers no way to stop, so once the budget runs out, within turns the
            // remaining calls into no-ops.
            value.sortedDictionaryValue()->forEachInOrder([&](const std::string& key, const PlistValue& element) {
                if (!within)
                    return;
                out += ' ';
                out += key;
                out += ' ';
                bool elementNone = false;
                within = appendOneLine(element, decimalPoint, out, maxBytes, &elementNone);
                if (within && elementNone)
                    out += "(null)";
            });
            return within;
        }
        // A UID sets none only for the caller that passed the flag; inside a container that caller
        // writes "(null)", at the top level the whole result becomes none.
        case PlistValue::Kind::Uid:
            *none = true;
            return true;
    }
    return true;
}

// Visits the top-level entries of either dictionary kind in its own order; a value of any other
// kind is passed over without a call.
template <class F>
void forEachTopLevelEntry(const PlistValue& dictionary, F&& f) {
    if (dictionary.kind() == PlistValue::Kind::Dictionary) {
        for (const auto& [key, value] : *dictionary.dictionaryValue())
            f(key, value);
    } else if (dictionary.kind() == PlistValue::Kind::SortedDictionary) {
        dictionary.sortedDictionaryValue()->forEachInOrder(f);
    }
}

}  // namespace

std::optional<std::string> oneLineStringForPreferenceValue(const PlistValue& value, const std::string& decimalPoint,
                                                           std::size_t maxBytes) {
    std::string out;
    bool none = false;
    // The result is ignored: a spent budget just leaves a cut text.
    appendOneLine(value, decimalPoint, out, maxBytes, &none);
    if (none)
        return std::nullopt;
    // Keys and separators are appended without a budget check, so the text can overshoot maxBytes
    // and is cut back here.
    if (out.size() > maxBytes)
        out.resize(maxBytes);
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

PreferenceFinder::PreferenceFinder(TRVFileAccessUserDefaults& engine, std::string text, PreferenceFindOptions options,
                                   const std::function<void()>& betweenScopes)
    : engine_(engine),
      text_(std::move(text)),
      options_(std::move(options)),
      domains_(domainNamesAsListed(engine, betweenScopes)) {
    // Folded once here, so matches only has to fold each candidate.
    if (options_.ignoreCase)
        foldedText_ = caseFolded(text_);
}

bool PreferenceFinder::matches(std::string_view text) const {
    if (!options_.ignoreCase) {
        // substr clamps to the candidate's length, so a candidate shorter than the search text
        // compares unequal.
        if (options_.anchorType == 1)
            return text.substr(0, text_.size()) == text_;
        return text.find(text_) != std::string_view::npos;
    }
    thread_local std::string folded;  // kept, to spare an allocation for each key and value
    foldInto(text, folded);
    if (options_.anchorType == 1)
        return folded.compare(0, foldedText_.size(), foldedText_) == 0;
    return folded.find(foldedText_) != std::string::npos;
}

std::optional<PreferenceFindDomainResult> PreferenceFinder::searchNextDomain() {
    if (atEnd())
        return std::nullopt;
    PreferenceFindDomainResult result;
    // The index advances before any file is read, so a domain with no readable files or no hits
    // still counts as searched.
    result.domain = domains_[next_++];
    for (const fs::path& url : engine_.preferencesURLsForSearchPathWithoutGlobalsForDomain(result.domain)) {
        if (url.empty())
            continue;
        // Straight from the disk: a file that is gone, unreadable or no dictionary is passed over.
        std::string bytes;
        if (!readWholeFile(url, bytes))
            continue;
        const std::optional<PlistValue> values = TRVPropertyListSerialization::propertyListWithData(bytes);
        if (!values || !values->isDictionary())
            continue;
        // A scope outside 0 to 2 matches neither keys nor values, so every domain gives none.
        const bool byKey = options_.scope == 0 || options_.scope == 1;
        const bool byValue = options_.scope == 0 || options_.scope == 2;
        // Key hits are collected before value hits, so with scope 0 an entry matching both appears
        // twice, once from each pass.
        if (byKey)
            forEachTopLevelEntry(*values, [&](const std::string& key, const PlistValue& value) {
                // A UID value is listed with an empty value text, so its key can still be found.
                if (matches(key))
                    result.entries.push_back(
                        {key, oneLineStringForPreferenceValue(value, options_.decimalPoint).value_or(""), url});
            });
        if (byValue)
            forEachTopLevelEntry(*values, [&](const std::string& key, const PlistValue& value) {
                const auto line = oneLineStringForPreferenceValue(value, options_.decimalPoint);
                // A UID value has no one-line form and is never matched by value.
                if (line && matches(*line))
                    result.entries.push_back({key, *line, url});
            });
    }
    // A domain without hits gives none, just as the end does; callers tell the two apart with
    // atEnd.
    if (result.entries.empty())
        return std::nullopt;
    return result;
}

}  // namespace orv
