/*
 * Tests the model types behind the sorted dictionary: the mapping between type codes and type-menu
 * positions, and how PlistValue classifies its kinds. It also tests TRVMutableSortedDictionary,
 * which pairs a content map with a separate key list that fixes the order: position lookups,
 * insert, rename and set rules with their logged messages, and a copy that shares the map but
 * keeps its own key list once sorted. PlistDictionary and PlistEntryMap are checked for entry
 * order and for entries that stay at one address, the latter against std::map.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "model/PlistEntryMap.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListValueType.h"
#include "platform/TextCompare.h"

using namespace orv;

namespace {

std::vector<std::string> keysOf(const TRVMutableSortedDictionary& d) { return d.keys(); }
PlistValue s(const char* t) { return PlistValue::string(t); }

// Builds keys a, b, c in that order with values "1", "2", "3"; setObject takes the value first and
// the key second.
TRVMutableSortedDictionary abc() {
    TRVMutableSortedDictionary d;
    d.setObject(s("1"), "a");
    d.setObject(s("2"), "b");
    d.setObject(s("3"), "c");
    return d;
}

}  // namespace

TEST(TRVPropertyListValueType, TypeMenuMappingBothWays) {
    // Pairs of type code and menu index, checked both ways. Menu index 2 has no type and reads
    // back as None. Codes 0 and 9 have no menu index and give kNotFound, which equals the largest
    // signed 64-bit value.
    const std::pair<int, std::uint64_t> rows[] = {{1, 0}, {2, 1}, {3, 3}, {8, 4}, {7, 5}, {6, 6}, {5, 7}, {4, 8}};
    for (auto [code, index] : rows) {
        EXPECT_EQ(typeMenuIndexForTypeCode(code), index) << code;
        EXPECT_EQ(static_cast<int>(typeForTypeMenuIndex(index)), code) << index;
    }
    EXPECT_EQ(typeMenuIndexForTypeCode(0), kNotFound);
    EXPECT_EQ(typeMenuIndexForTypeCode(9), kNotFound);
    EXPECT_EQ(kNotFound, 9223372036854775807ull);
    EXPECT_EQ(typeForTypeMenuIndex(2), TRVPropertyListValueType::None);
    EXPECT_EQ(typeForTypeMenuIndex(9), TRVPropertyListValueType::None);
}

TEST(PlistValue, Classification) {
    EXPECT_EQ(PlistValue().type(), TRVPropertyListValueType::None);
    // A uid is classified as None, the same as the default value.
    EXPECT_EQ(PlistValue::uid(3).type(), TRVPropertyListValueType::None);
    EXPECT_EQ(PlistValue::array().type(), TRVPropertyListValueType::Array);
    EXPECT_EQ(PlistValue::dictionary().type(), TRVPropertyListValueType::Dictionary);
    EXPECT_EQ(PlistValue::sortedDictionary(TRVMutableSortedDictionary::dictionary()).type(),
              TRVPropertyListValueType::Dictionary);
    EXPECT_EQ(PlistValue::boolean(false).type(), TRVPropertyListValueType::Boolean);
    EXPECT_EQ(PlistValue::data({}).type(), TRVPropertyListValueType::Data);
    EXPECT_EQ(PlistValue::date(0).type(), TRVPropertyListValueType::Date);
    EXPECT_EQ(PlistValue::real(0).type(), TRVPropertyListValueType::Real);
    EXPECT_EQ(PlistValue::integer(0).type(), TRVPropertyListValueType::Integer);
    EXPECT_EQ(PlistValue::string("").type(), TRVPropertyListValueType::String);
    EXPECT_TRUE(isScalarType(TRVPropertyListValueType::None));
    EXPECT_FALSE(isScalarType(TRVPropertyListValueType::Dictionary));
    // Unsigned values stay signed when they fit.
    EXPECT_FALSE(PlistValue::unsignedInteger(5).isUnsignedInteger());
    // The largest unsigned 64-bit value does not fit a signed integer, so it stays unsigned.
    EXPECT_TRUE(PlistValue::unsignedInteger(18446744073709551615ull).isUnsignedInteger());
    EXPECT_FALSE(isEqual(PlistValue::boolean(true), PlistValue::integer(1)));
}

TEST(TRVMutableSortedDictionary, InitWithDictionarySortsCaseInsensitively) {
    PlistDictionary plain;
    plain.setObject(s("x"), "b");
    plain.setObject(s("y"), "a");
    plain.setObject(s("z"), "C");
    // The plain dictionary holds b, a, C in insertion order; the new key list is sorted without
    // regard to case, giving a, b, C.
    auto d = TRVMutableSortedDictionary::initWithDictionary(plain);
    ASSERT_TRUE(d);
    EXPECT_EQ(keysOf(*d), (std::vector<std::string>{"a", "b", "C"}));
}

TEST(TRVMutableSortedDictionary, InitWithInconsistentKeysLogsAndGivesNothing) {
    LogCapture log;
    TRVMutableSortedDictionary::Map m{{"a", s("1")}};
    // The key list must name exactly the keys of the map. A missing key and an extra key each fail
    // and log one Error line, so two lines are expected, and the consistent call logs nothing.
    EXPECT_FALSE(TRVMutableSortedDictionary::initWithDictionary(m, {"b"}));
    EXPECT_FALSE(TRVMutableSortedDictionary::initWithDictionary(m, {"a", "b"}));
    auto ok = TRVMutableSortedDictionary::initWithDictionary(m, {"a"});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->count(), 1u);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].text, "TRVMutableSortedDictionary: keys not consistent with dictionary.");
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
}

TEST(TRVMutableSortedDictionary, PositionsAtAndBeyondCount) {
    auto d = abc();
    // Positions at or past count give nullptr, and removing at position 3 of three entries leaves
    // them all in place.
    EXPECT_EQ(d.keyAtIndex(3), nullptr);
    EXPECT_EQ(d.objectAtIndex(3), nullptr);
    EXPECT_EQ(*d.keyAtIndex(2), "c");
    EXPECT_EQ(d.objectAtIndex(1)->stringValue(), "2");
    d.removeObjectAtIndex(3);
    EXPECT_EQ(d.count(), 3u);
    d.removeObjectAtIndex(0);
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(d.objectForKey("a"), nullptr);
}

TEST(TRVMutableSortedDictionary, InsertRules) {
    LogCapture log;
    auto d = abc();
    d.insertObject(s("4"), "d", 3);  // equal to count: appends
    d.insertObject(s("5"), "e", 9);  // beyond: nothing, silently
    // A default PlistValue is not inserted, and neither this call nor the two above produce a log
    // line.
    d.insertObject(PlistValue(), "f", 0);
    d.insertObject(s("0"), "z", 0);
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"z", "a", "b", "c", "d"}));
    EXPECT_TRUE(log.lines().empty());
    // Inserting an existing key logs an error naming the position and key, and leaves both the old
    // value "2" and the count unchanged.
    d.insertObject(s("again"), "b", 4);
    EXPECT_EQ(d.objectForKey("b")->stringValue(), "2");
    EXPECT_EQ(d.count(), 5u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text,
              "TRVMutableSortedDictionary: cannot insert object at position 4 because object with key b already "
              "present!");
}

TEST(TRVMutableSortedDictionary, ReplaceKeyKeepsPosition) {
    LogCapture log;
    auto d = abc();
    // Renaming a key to itself is accepted without a log line. Renaming "c" keeps the entry at the
    // last position with its value "3".
    d.replaceKey("a", "a");
    EXPECT_TRUE(log.lines().empty());
    d.replaceKey("c", "renamed");
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"a", "b", "renamed"}));
    EXPECT_EQ(d.objectForKey("renamed")->stringValue(), "3");
    EXPECT_EQ(d.objectForKey("c"), nullptr);
    d.replaceKey("missing", "x");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, "TRVMutableSortedDictionary: key 'missing' is not available and cannot be replaced.");
    EXPECT_EQ(d.count(), 3u);
}

TEST(TRVMutableSortedDictionary, SetExistingKeyNeverListsItTwice) {
    auto d = abc();
    // Setting an existing key replaces its value in place, and setting the default value adds no
    // key q.
    d.setObject(s("new"), "b");
    d.setObject(PlistValue(), "q");
    EXPECT_EQ(d.count(), 3u);
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(d.objectForKey("b")->stringValue(), "new");
}

TEST(TRVMutableSortedDictionary, CopySharesMapAndOrderUntilSorted) {
    TRVMutableSortedDictionary d;
    d.setObject(s("1"), "b");
    d.setObject(s("2"), "A");
    d.setObject(s("3"), "c");
    auto before = d.copy();
    EXPECT_EQ(before->contentDictionary(), d.contentDictionary());
    EXPECT_EQ(before->sortedKeys(), d.sortedKeys());
    auto oldList = d.sortedKeys();

    // Sorting gives d a new key list, so the copy and oldList, taken before the sort, keep the
    // order b, A, c. The content map stays shared, which is why the later change to b is seen
    // through the copy.
    d.sortKeysUsingSelector(caseInsensitiveCompare);
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(keysOf(*before), (std::vector<std::string>{"b", "A", "c"}));
    EXPECT_EQ(*oldList, (std::vector<std::string>{"b", "A", "c"}));
    EXPECT_NE(before->sortedKeys(), d.sortedKeys());

    d.setObject(s("changed"), "b");
    EXPECT_EQ(before->objectForKey("b")->stringValue(), "changed");
    // A null comparator leaves the order as it is.
    d.sortKeysUsingSelector(nullptr);
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"A", "b", "c"}));
}

TEST(TRVMutableSortedDictionary, IdentityLookupAndDescription) {
    auto d = abc();
    const PlistValue* b = d.objectForKey("b");
    // indexOfObjectIdenticalTo compares addresses, so an equal value held elsewhere and nullptr
    // both give kNotFound.
    EXPECT_EQ(d.indexOfObjectIdenticalTo(b), 1u);
    PlistValue equalButNotSame = s("2");
    EXPECT_EQ(d.indexOfObjectIdenticalTo(&equalButNotSame), kNotFound);
    EXPECT_EQ(d.indexOfObjectIdenticalTo(nullptr), kNotFound);

    std::string text = d.description([](const PlistValue& v) { return describe(v); });
    // The description starts with the type name and the object's address. It then lists each entry
    // on a tab-indented line in key-list order, with keys in single quotes and values as describe
    // prints them.
    EXPECT_EQ(text.rfind("TRVMutableSortedDictionary<0x", 0), 0u);
    EXPECT_NE(text.find(">: {\n\t'a': \"1\"\n\t'b': \"2\"\n\t'c': \"3\"\n}\n"), std::string::npos);
}

TEST(PlistDictionary, LastValueWinsAndOrderIsFirstSetAcrossIndexGrowth) {
    PlistDictionary d;
    // 100 keys take the index through growth. Setting k7 again keeps it seventh in entries with
    // the last value -1, and removing k50 leaves its neighbour k51 reachable.
    for (int i = 0; i < 100; ++i)
        d.setObject(PlistValue::integer(i), "k" + std::to_string(i));
    d.setObject(PlistValue::integer(-1), "k7");
    EXPECT_EQ(d.count(), 100u);
    EXPECT_EQ(d.entries()[7].first, "k7");
    EXPECT_EQ(d.objectForKey("k7")->int64Value(), -1);
    EXPECT_EQ(d.objectForKey("k99")->int64Value(), 99);
    EXPECT_EQ(d.objectForKey("nope"), nullptr);
    EXPECT_TRUE(d.removeObjectForKey("k50"));
    EXPECT_EQ(d.objectForKey("k50"), nullptr);
    EXPECT_EQ(d.objectForKey("k51")->int64Value(), 51);
    EXPECT_EQ(d.count(), 99u);
}

// Random insertions, replacements, removals and renames against std::map as the reference,
// through the linear range, index growth and removal from the index; entries must never move.
TEST(PlistEntryMap, MatchesReferenceMapAndKeepsEntriesInPlace) {
    // Seed 7 makes the run repeatable. The first 10000 steps draw keys from 300 names and the rest
    // from 12, so the map grows and then shrinks through removals; half the steps insert, a
    // quarter erase and a quarter rename.
    PlistEntryMap<int> m;
    std::map<std::string, int> reference;
    std::map<std::string, const int*> addresses;
    std::mt19937 rng(7);
    for (int step = 0; step < 20000; ++step) {
        const std::string key = "k" + std::to_string(rng() % (step < 10000 ? 300 : 12));
        const int value = static_cast<int>(rng() % 1000);
        switch (rng() % 4) {
        case 0:
        case 1: {
            auto [it, inserted] = m.try_emplace(key, value);
            EXPECT_EQ(inserted, reference.emplace(key, value).second);
            if (inserted)
                addresses[key] = &it->second;
            break;
        }
        case 2:
            EXPECT_EQ(m.erase(key), reference.erase(key));
            addresses.erase(key);
            break;
        default: {
            const std::string newKey = key + "r";
            // Renames only when the source exists and the target does not, the case where rekey is
            // expected to succeed.
            if (reference.count(key) && !reference.count(newKey)) {
                EXPECT_TRUE(m.rekey(key, newKey));
                reference[newKey] = reference[key];
                reference.erase(key);
                addresses[newKey] = addresses[key];
                addresses.erase(key);
            }
            break;
        }
        }
        ASSERT_EQ(m.size(), reference.size()) << step;
    }
    for (const auto& [key, value] : reference) {
        ASSERT_TRUE(m.get(key)) << key;
        EXPECT_EQ(*m.get(key), value);
        EXPECT_EQ(m.get(key), addresses[key]) << key;
    }
    std::map<std::string, int> walked(m.begin(), m.end());
    EXPECT_EQ(walked, reference);
    // A copy compares equal until one entry is added to it. at throws std::out_of_range for a
    // missing key, where get gives nullptr.
    PlistEntryMap<int> copy = m;
    EXPECT_EQ((std::map<std::string, int>(copy.begin(), copy.end())), reference);
    EXPECT_TRUE(copy == m);
    copy.insert({"extra", 1});
    EXPECT_FALSE(copy == m);
    EXPECT_EQ(m.get("absent"), nullptr);
    EXPECT_THROW(m.at("absent"), std::out_of_range);
}

TEST(TRVMutableSortedDictionary, InOrderWalkFollowsTheKeyListAfterSortAndRemoval) {
    TRVMutableSortedDictionary d;
    for (const char* k : {"b", "A", "c", "D", "e", "f", "g", "h", "i", "j", "k"})
        d.setObject(s(k), k);
    // After the case-insensitive sort the order starts A, b, c, D, and removing position 2 drops
    // c. The walk must follow the key list, each value being its own key string.
    d.sortKeysUsingSelector(caseInsensitiveCompare);
    d.removeObjectAtIndex(2);
    std::vector<std::string> seen;
    d.forEachInOrder([&](const std::string& key, const PlistValue& v) {
        EXPECT_EQ(v.stringValue(), key);
        seen.push_back(key);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "b", "D", "e", "f", "g", "h", "i", "j", "k"}));
}
