#include "model/PlistValue.h"

#include <cmath>
#include <ostream>

#include "model/PlistDictionary.h"
#include "model/PlistLimits.h"
#include "model/PlistText.h"
#include "model/TRVMutableSortedDictionary.h"

namespace orv {

PlistValue PlistValue::array(std::shared_ptr<PlistArray> a) { return PlistValue(Storage(std::in_place_index<7>, std::move(a))); }
PlistValue PlistValue::array(PlistArray items) { return array(std::make_shared<PlistArray>(std::move(items))); }
PlistValue PlistValue::dictionary(std::shared_ptr<PlistDictionary> d) {
    return PlistValue(Storage(std::in_place_index<8>, std::move(d)));
}
PlistValue PlistValue::dictionary() { return dictionary(std::make_shared<PlistDictionary>()); }
PlistValue PlistValue::dictionary(PlistDictionary d) { return dictionary(std::make_shared<PlistDictionary>(std::move(d))); }
PlistValue PlistValue::sortedDictionary(std::shared_ptr<TRVMutableSortedDictionary> d) {
    return PlistValue(Storage(std::in_place_index<9>, std::move(d)));
}

TRVPropertyListValueType PlistValue::type() const {
    switch (kind()) {
    case Kind::None: return TRVPropertyListValueType::None;
    case Kind::Boolean: return TRVPropertyListValueType::Boolean;
    case Kind::Integer: return TRVPropertyListValueType::Integer;
    case Kind::Real: return TRVPropertyListValueType::Real;
    case Kind::Date: return TRVPropertyListValueType::Date;
    case Kind::String: return TRVPropertyListValueType::String;
    case Kind::Data: return TRVPropertyListValueType::Data;
    case Kind::Array: return TRVPropertyListValueType::Array;
    case Kind::Dictionary:
    case Kind::SortedDictionary: return TRVPropertyListValueType::Dictionary;
    case Kind::Uid: return TRVPropertyListValueType::None;
    }
    return TRVPropertyListValueType::None;
}

const void* PlistValue::containerIdentity() const {
    switch (kind()) {
    case Kind::Array: return arrayValue().get();
    case Kind::Dictionary: return dictionaryValue().get();
    case Kind::SortedDictionary: return sortedDictionaryValue().get();
    default: return nullptr;
    }
}

namespace {

bool equalAt(const PlistValue& a, const PlistValue& b, bool inOrder, int depth);

template <class F>
void forEachEntry(const PlistValue& d, F f) {
    if (d.kind() == PlistValue::Kind::Dictionary) {
        for (const auto& [k, v] : *d.dictionaryValue())
            f(k, v);
    } else {
        d.sortedDictionaryValue()->forEachInOrder(f);
    }
}

std::size_t entryCount(const PlistValue& d) {
    return d.kind() == PlistValue::Kind::Dictionary ? d.dictionaryValue()->count() : d.sortedDictionaryValue()->count();
}

bool equalDictionaries(const PlistValue& a, const PlistValue& b, bool inOrder, int depth) {
    if (entryCount(a) != entryCount(b))
        return false;
    if (inOrder) {
        std::vector<std::pair<const std::string*, const PlistValue*>> ea, eb;
        forEachEntry(a, [&](const std::string& k, const PlistValue& v) { ea.emplace_back(&k, &v); });
        forEachEntry(b, [&](const std::string& k, const PlistValue& v) { eb.emplace_back(&k, &v); });
        if (ea.size() != eb.size())
            return false;
        for (std::size_t i = 0; i < ea.size(); ++i)
            if (*ea[i].first != *eb[i].first || !equalAt(*ea[i].second, *eb[i].second, inOrder, depth + 1))
                return false;
        return true;
    }
    bool equal = true;
    forEachEntry(a, [&](const std::string& k, const PlistValue& v) {
        if (!equal)
            return;
        const PlistValue* other = valueForKey(b, k);
        equal = other && equalAt(v, *other, inOrder, depth + 1);
    });
    return equal;
}

bool equalAt(const PlistValue& a, const PlistValue& b, bool inOrder, int depth) {
    if (depth > kMaxPlistNestingDepth)
        return false;
    using K = PlistValue::Kind;
    if (a.isDictionary() && b.isDictionary())
        return a.containerIdentity() == b.containerIdentity() || equalDictionaries(a, b, inOrder, depth);
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case K::None: return true;
    case K::Boolean: return a.boolValue() == b.boolValue();
    case K::Integer: return a.integerValue() == b.integerValue();
    case K::Real: return a.realValue() == b.realValue() || (std::isnan(a.realValue()) && std::isnan(b.realValue()));
    case K::Date: return a.dateValue() == b.dateValue() || (std::isnan(a.dateValue()) && std::isnan(b.dateValue()));
    case K::String: return a.stringValue() == b.stringValue();
    case K::Data: return a.dataValue() == b.dataValue();
    case K::Array: {
        const auto& x = *a.arrayValue();
        const auto& y = *b.arrayValue();
        if (&x == &y)
            return true;
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!equalAt(x[i], y[i], inOrder, depth + 1))
                return false;
        return true;
    }
    case K::Uid: return a.uidValue() == b.uidValue();
    default: return false;
    }
}

PlistValue copyAt(const PlistValue& v, int depth) {
    if (depth > kMaxPlistNestingDepth)
        return {};
    switch (v.kind()) {
    case PlistValue::Kind::Array: {
        PlistArray items;
        items.reserve(v.arrayValue()->size());
        for (const auto& item : *v.arrayValue())
            items.push_back(copyAt(item, depth + 1));
        return PlistValue::array(std::move(items));
    }
    case PlistValue::Kind::Dictionary: {
        PlistDictionary d;
        d.reserve(v.dictionaryValue()->count());
        for (const auto& [k, x] : *v.dictionaryValue())
            d.setObject(copyAt(x, depth + 1), k);
        return PlistValue::dictionary(std::move(d));
    }
    case PlistValue::Kind::SortedDictionary: {
        const auto& sd = *v.sortedDictionaryValue();
        auto out = std::make_shared<TRVMutableSortedDictionary>(sd.count());
        sd.forEachInOrder([&](const std::string& k, const PlistValue& x) { out->setObject(copyAt(x, depth + 1), k); });
        return PlistValue::sortedDictionary(std::move(out));
    }
    default: return v;
    }
}

void describeAt(const PlistValue& v, std::string& out, int depth) {
    if (depth > kMaxPlistNestingDepth) {
        out += "...";
        return;
    }
    using K = PlistValue::Kind;
    switch (v.kind()) {
    case K::None: out += "(null)"; break;
    case K::Boolean: out += v.boolValue() ? "true" : "false"; break;
    case K::Integer: out += formatPlistInteger(v.integerValue()); break;
    case K::Real: out += formatPlistRealShortest(v.realValue()); break;
    case K::Date: out += formatPlistDate(v.dateValue()).value_or("<invalid date>"); break;
    case K::String: out += '"' + v.stringValue() + '"'; break;
    case K::Data: {
        static const char* hex = "0123456789abcdef";
        out += '<';
        for (auto b : v.dataValue()) {
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        out += '>';
        break;
    }
    case K::Array: {
        out += '(';
        bool first = true;
        for (const auto& item : *v.arrayValue()) {
            out += first ? "" : ", ";
            first = false;
            describeAt(item, out, depth + 1);
        }
        out += ')';
        break;
    }
    case K::Dictionary:
    case K::SortedDictionary: {
        out += v.kind() == K::SortedDictionary ? "sorted{" : "{";
        bool first = true;
        forEachEntry(v, [&](const std::string& k, const PlistValue& x) {
            out += first ? "" : ", ";
            first = false;
            out += '"' + k + "\": ";
            describeAt(x, out, depth + 1);
        });
        out += '}';
        break;
    }
    case K::Uid: out += "<CFKeyedArchiverUID " + std::to_string(v.uidValue()) + ">"; break;
    }
}

}  // namespace

bool isEqual(const PlistValue& a, const PlistValue& b) { return equalAt(a, b, false, 0); }
bool isEqualInOrder(const PlistValue& a, const PlistValue& b) { return equalAt(a, b, true, 0); }
PlistValue deepCopy(const PlistValue& value) { return copyAt(value, 0); }

std::string describe(const PlistValue& value) {
    std::string out;
    describeAt(value, out, 0);
    return out;
}

void PrintTo(const PlistValue& value, std::ostream* os) { *os << describe(value); }

const PlistValue* valueForKey(const PlistValue& dictionary, const std::string& key) {
    if (dictionary.kind() == PlistValue::Kind::Dictionary)
        return dictionary.dictionaryValue()->objectForKey(key);
    if (dictionary.kind() == PlistValue::Kind::SortedDictionary)
        return dictionary.sortedDictionaryValue()->objectForKey(key);
    return nullptr;
}

}  // namespace orv
