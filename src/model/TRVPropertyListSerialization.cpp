/*
 * Routes property lists between bytes and values. Writing in XML goes to the key-order-keeping
 * writer, and every other format goes to the platform serializer. Reading first detects the
 * format. XML is tried with the strict ordered reader, and only when that yields no value is the
 * lenient platform pass used, with the strict failure recorded as a warning. The two tree walkers
 * convert or detect sorted dictionaries down to the nesting limit. Any exception thrown along the
 * way becomes a property-list error and an empty result.
 */
#include "model/TRVPropertyListSerialization.h"

#include <exception>

#include "model/PlistDictionary.h"
#include "model/PlistLimits.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPlatformSerializer.h"
#include "model/TRVPropertyListParser.h"
#include "platform/Log.h"

namespace orv {

namespace {

// Rebuilds the tree, turning each sorted dictionary into a plain one filled in the sorted
// dictionary's own iteration order. Arrays and plain dictionaries are copied with their children
// converted, and all other kinds come back unchanged. The root is depth 0, so a node at depth
// kMaxPlistNestingDepth + 1 is returned whole, with any sorted dictionaries beneath it kept.
PlistValue withoutSortedDictionaries(const PlistValue& v, int depth) {
    // Trees deeper than any writer accepts are left as they are; the writer refuses them.
    if (depth > kMaxPlistNestingDepth)
        return v;
    switch (v.kind()) {
    case PlistValue::Kind::Array: {
        PlistArray items;
        items.reserve(v.arrayValue()->size());
        for (const auto& item : *v.arrayValue())
            items.push_back(withoutSortedDictionaries(item, depth + 1));
        return PlistValue::array(std::move(items));
    }
    case PlistValue::Kind::Dictionary: {
        PlistDictionary d;
        d.reserve(v.dictionaryValue()->count());
        for (const auto& [key, item] : *v.dictionaryValue())
            d.setObject(withoutSortedDictionaries(item, depth + 1), key);
        return PlistValue::dictionary(std::move(d));
    }
    case PlistValue::Kind::SortedDictionary: {
        const auto& sd = *v.sortedDictionaryValue();
        PlistDictionary d;
        d.reserve(sd.count());
        sd.forEachInOrder([&](const std::string& key, const PlistValue& item) {
            d.setObject(withoutSortedDictionaries(item, depth + 1), key);
        });
        return PlistValue::dictionary(std::move(d));
    }
    default: return v;
    }
}

// Depth-first search that stops at the first sorted dictionary found. A sorted dictionary that
// sits only deeper than the nesting limit is not seen, so the result is then false.
bool containsSortedDictionary(const PlistValue& v, int depth) {
    if (depth > kMaxPlistNestingDepth)
        return false;
    switch (v.kind()) {
    case PlistValue::Kind::SortedDictionary: return true;
    case PlistValue::Kind::Array:
        for (const auto& item : *v.arrayValue())
            if (containsSortedDictionary(item, depth + 1))
                return true;
        return false;
    case PlistValue::Kind::Dictionary:
        for (const auto& [key, item] : *v.dictionaryValue())
            if (containsSortedDictionary(item, depth + 1))
                return true;
        return false;
    default: return false;
    }
}

// Moves each warning, in order, into the caller's vector. When no vector is given, it logs each
// warning as its own message with a WARNING prefix instead.
void passOn(std::vector<std::string>&& found, std::vector<std::string>* warnings) {
    for (std::string& w : found) {
        if (warnings)
            warnings->push_back(std::move(w));
        else
            Log::defaultMessage("WARNING: " + w);
    }
}

}  // namespace

PlistValue TRVPropertyListSerialization::propertyListForPropertyListWithSortedDictionaries(const PlistValue& value) {
    return withoutSortedDictionaries(value, 0);
}

bool TRVPropertyListSerialization::isSortedDictionaryInPropertyList(const PlistValue& value) {
    return containsSortedDictionary(value, 0);
}

std::optional<std::string> TRVPropertyListSerialization::dataWithPropertyList(const PlistValue& value,
                                                                               TRVPropertyListFormat format,
                                                                               TRVError* error,
                                                                               bool* leftOutCharacters) {
    // Cleared up front, so the binary path and the exception path both report false.
    if (leftOutCharacters)
        *leftOutCharacters = false;
    try {
        // XML keeps key order through our own writer; its failure leaves the error untouched.
        if (format == TRVPropertyListFormat::XML)
            return TRVPropertyListParser::xmlDataForPropertyList(value, leftOutCharacters);
        // The binary writer takes ordered dictionaries as they are and writes them in their
        // order, which a plain copy would have too; skipping the copy keeps big saves lean.
        return TRVPlatformSerializer::dataWithPropertyList(value, format, error);
    } catch (const std::exception& e) {
        // Only exceptions reach this point; a writer that fails by returning none sets the error
        // itself or, for XML, leaves it as it was.
        if (error)
            *error = TRVError::propertyListError(e.what());
        return std::nullopt;
    }
}

std::optional<PlistValue> TRVPropertyListSerialization::propertyListWithData(std::string_view bytes,
                                                                             TRVPropertyListFormat* format,
                                                                             TRVError* error,
                                                                             std::vector<std::string>* warnings) {
    try {
        // Empty input is not passed to the detector; it takes the non-XML branch below as
        // OpenStep.
        const TRVPropertyListFormat detected =
            bytes.empty() ? TRVPropertyListFormat::OpenStep : TRVPlatformSerializer::detectFormat(bytes);
        if (detected == TRVPropertyListFormat::XML) {
            // The strict reader accepts a subset of what the lenient pass accepts, so when it
            // succeeds the lenient pass could only have succeeded too: run it only when needed.
            PlistReadResult strict = TRVPropertyListParser().propertyListFromXMLData(bytes);
            // Strict success: its warnings are passed on and the lenient pass never runs.
            if (strict.value) {
                if (format)
                    *format = TRVPropertyListFormat::XML;
                passOn(std::move(strict.warnings), warnings);
                return std::move(strict.value);
            }
            auto lenient = TRVPlatformSerializer::propertyListWithData(bytes);
            // When the lenient pass also fails, the lenient error is the one reported, not the
            // strict one.
            if (!lenient.value) {
                if (error)
                    *error = std::move(*lenient.error);
                return std::nullopt;
            }
            if (format)
                *format = lenient.format;
            // The strict reader can fail without an error, for example on a document with no
            // value, so a fixed reason stands in for one then.
            const std::string reason =
                strict.error ? strict.error->description() : std::string("the document holds no property-list value");
            // The fallback note is pushed before the lenient warnings, so it comes first in the
            // caller's list.
            if (warnings)
                warnings->push_back("read leniently; the strict reader failed: " + reason);
            else
                Log::defaultMessage(
                    "WARNING: we accept the specified property list although we detected the following error during "
                    "strict parsing: " +
                    reason);
            passOn(std::move(lenient.warnings), warnings);
            if (error && strict.error)
                *error = std::move(*strict.error);
            return std::move(lenient.value);
        }
        // Every non-XML format, including empty input, takes this single platform pass with no
        // fallback.
        auto read = TRVPlatformSerializer::propertyListWithData(bytes);
        if (!read.value) {
            if (error && read.error)
                *error = std::move(*read.error);
            return std::nullopt;
        }
        // The format is reported only after a value was read, so on failure the caller's format is
        // left untouched.
        if (format)
            *format = read.format;
        passOn(std::move(read.warnings), warnings);
        return std::move(read.value);
    } catch (const std::exception& e) {
        if (error)
            *error = TRVError::propertyListError(e.what());
        return std::nullopt;
    }
}

}  // namespace orv
