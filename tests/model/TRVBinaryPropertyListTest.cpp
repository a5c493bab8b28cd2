#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "model/PlistDictionary.h"
#include "model/PlistLimits.h"
#include "model/TRVBinaryPropertyList.h"
#include "model/TRVMutableSortedDictionary.h"

using namespace orv;

namespace {

// ---- building files by hand -------------------------------------------------------------------

std::string be(std::uint64_t v, unsigned n) {
    std::string s;
    for (unsigned i = n; i-- > 0;)
        s += static_cast<char>(v >> (8 * i));
    return s;
}

std::string marker(std::uint8_t type, std::uint64_t count) {
    if (count < 15)
        return std::string(1, static_cast<char>(type | count));
    return std::string(1, static_cast<char>(type | 0x0F)) + "\x13" + be(count, 8);
}

std::string ascii(const std::string& s) { return marker(0x50, s.size()) + s; }
std::string utf16(const std::vector<std::uint16_t>& units) {
    std::string s = marker(0x60, units.size());
    for (auto u : units)
        s += be(u, 2);
    return s;
}
std::string int1(std::uint8_t v) { return std::string("\x10", 1) + static_cast<char>(v); }
std::string arrayOf(const std::vector<std::uint64_t>& refs, unsigned refSize = 1) {
    std::string s = marker(0xA0, refs.size());
    for (auto r : refs)
        s += be(r, refSize);
    return s;
}
std::string dictOf(const std::vector<std::uint64_t>& keys, const std::vector<std::uint64_t>& values,
                   unsigned refSize = 1) {
    std::string s = marker(0xD0, keys.size());
    for (auto r : keys)
        s += be(r, refSize);
    for (auto r : values)
        s += be(r, refSize);
    return s;
}

struct Layout {
    std::vector<std::string> objects;
    unsigned offsetSize = 1;
    unsigned refSize = 1;
    std::optional<std::uint64_t> count;
    std::optional<std::uint64_t> top;
    std::optional<std::uint64_t> tableOffset;
    std::vector<std::pair<std::size_t, std::uint64_t>> offsetPatches;  // object index, offset
};

std::string file(const Layout& l) {
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& o : l.objects) {
        offsets.push_back(out.size());
        out += o;
    }
    for (auto [index, offset] : l.offsetPatches)
        offsets[index] = offset;
    const std::uint64_t table = out.size();
    for (auto off : offsets)
        out += be(off, l.offsetSize);
    out += std::string(6, '\0');
    out += static_cast<char>(l.offsetSize);
    out += static_cast<char>(l.refSize);
    out += be(l.count.value_or(offsets.size()), 8);
    out += be(l.top.value_or(0), 8);
    out += be(l.tableOffset.value_or(table), 8);
    return out;
}

template <class Tweak>
std::string file(std::vector<std::string> objects, Tweak tweak) {
    Layout l;
    l.objects = std::move(objects);
    tweak(l);
    return file(l);
}
std::string file(std::vector<std::string> objects) { return file(std::move(objects), [](Layout&) {}); }

std::string errorOf(const PlistReadResult& r) {
    return r.error ? r.error->userInfoValue(kDebugDescriptionKey) : std::string("(no error)");
}

PlistValue readOrFail(const std::string& bytes) {
    PlistReadResult r = TRVBinaryPropertyList::read(bytes);
    EXPECT_TRUE(r.value.has_value()) << errorOf(r);
    return r.value.value_or(PlistValue());
}

// ---- values -------------------------------------------------------------------------------------

PlistValue str(const char* s) { return PlistValue::string(s); }
PlistValue i64(std::int64_t v) { return PlistValue::integer(v); }
PlistValue arr(PlistArray items) { return PlistValue::array(std::move(items)); }
PlistValue dict(std::vector<std::pair<std::string, PlistValue>> entries) {
    PlistDictionary d;
    for (auto& [k, v] : entries)
        d.setObject(std::move(v), k);
    return PlistValue::dictionary(std::move(d));
}
PlistValue nested(int levels) {
    PlistValue v = PlistValue::array();
    for (int i = 1; i < levels; ++i)
        v = arr({v});
    return v;
}

std::string writeOrFail(const PlistValue& v) {
    TRVError error;
    auto bytes = TRVBinaryPropertyList::write(v, &error);
    EXPECT_TRUE(bytes.has_value()) << error.userInfoValue(kDebugDescriptionKey);
    return bytes.value_or(std::string());
}

std::uint64_t trailerNumber(const std::string& bplist, std::size_t fromEnd) {
    std::uint64_t n = 0;
    for (std::size_t i = bplist.size() - fromEnd; i < bplist.size() - fromEnd + 8; ++i)
        n = (n << 8) | static_cast<std::uint8_t>(bplist[i]);
    return n;
}
// The objects between the header and the offset table.
std::string objectBytes(const std::string& bplist) { return bplist.substr(8, trailerNumber(bplist, 8) - 8); }
std::uint64_t trailerObjectCount(const std::string& bplist) { return trailerNumber(bplist, 24); }
unsigned trailerRefSize(const std::string& bplist) { return static_cast<std::uint8_t>(bplist[bplist.size() - 25]); }
unsigned trailerOffsetSize(const std::string& bplist) {
    return static_cast<std::uint8_t>(bplist[bplist.size() - 26]);
}

}  // namespace

// ---- round trips ----------------------------------------------------------------------------------

TEST(TRVBinaryPropertyList, RoundTripsEveryKind) {
    auto sorted = std::make_shared<TRVMutableSortedDictionary>();
    sorted->setObject(i64(1), "zeta");
    sorted->setObject(i64(2), "alpha");
    sorted->setObject(arr({str("x")}), "mid");
    PlistArray thousand;
    for (int i = 0; i < 1000; ++i)
        thousand.push_back(i64(i * 7919));
    std::vector<std::pair<std::string, PlistValue>> wide;
    for (int i = 40; i > 0; --i)
        wide.emplace_back("key" + std::to_string(i), i64(i));
    PlistData bytes300(300);
    for (std::size_t i = 0; i < bytes300.size(); ++i)
        bytes300[i] = static_cast<std::uint8_t>(i * 37);

    const std::vector<std::pair<const char*, PlistValue>> cases = {
        {"true", PlistValue::boolean(true)},
        {"false", PlistValue::boolean(false)},
        {"zero", i64(0)},
        {"255", i64(255)},
        {"256", i64(256)},
        {"65536", i64(65536)},
        {"2^32", i64(4294967296LL)},
        {"-1", i64(-1)},
        {"-129", i64(-129)},
        {"INT64_MAX", i64(std::numeric_limits<std::int64_t>::max())},
        {"INT64_MIN", i64(std::numeric_limits<std::int64_t>::min())},
        {"2^63 unsigned", PlistValue::unsignedInteger(1ull << 63)},
        {"UINT64_MAX", PlistValue::unsignedInteger(std::numeric_limits<std::uint64_t>::max())},
        {"real", PlistValue::real(1.5)},
        {"negative zero", PlistValue::real(-0.0)},
        {"tiny real", PlistValue::real(4.9e-324)},
        {"infinity", PlistValue::real(std::numeric_limits<double>::infinity())},
        {"nan", PlistValue::real(std::nan(""))},
        {"date", PlistValue::date(0)},
        {"date with fraction", PlistValue::date(712345678.123456789)},
        {"date before 2001", PlistValue::date(-978307200.5)},
        // A date is any double here, also where the XML form has no text for it.
        {"date in year 0", PlistValue::date(-63114076800.0)},
        {"date long before year 0", PlistValue::date(-std::numeric_limits<double>::max())},
        {"date long after year 9999", PlistValue::date(std::numeric_limits<double>::max())},
        {"infinite date", PlistValue::date(-std::numeric_limits<double>::infinity())},
        {"nan date", PlistValue::date(std::nan(""))},
        {"empty string", str("")},
        {"ascii", str("hello")},
        {"15 characters", str("fifteen chars!!")},
        {"string with nul", PlistValue::string(std::string("a\0b", 3))},
        {"latin", str("caf\xC3\xA9")},
        {"cjk", str("\xE6\x97\xA5\xE6\x9C\xAC")},
        {"beyond the BMP", str("smile \xF0\x9F\x98\x80 and \xF0\x90\x8D\x88")},
        {"empty data", PlistValue::data({})},
        {"data", PlistValue::data(bytes300)},
        {"uid 0", PlistValue::uid(0)},
        {"uid 300", PlistValue::uid(300)},
        {"uid max", PlistValue::uid(std::numeric_limits<std::uint64_t>::max())},
        {"empty array", PlistValue::array()},
        {"empty dictionary", PlistValue::dictionary()},
        {"sorted dictionary", PlistValue::sortedDictionary(sorted)},
        {"thousand integers", arr(thousand)},
        {"wide dictionary", dict(wide)},
        {"repeated values", arr({str("a"), str("a"), i64(3), i64(3), PlistValue::real(3), PlistValue::date(3),
                                 PlistValue::boolean(true), PlistValue::boolean(true)})},
        {"key equals value", dict({{"a", str("a")}, {"b", dict({{"a", str("b")}})}})},
        {"nested", dict({{"list", arr({dict({{"k", PlistValue::uid(1)}}), arr({}), PlistValue::data({1, 2})})},
                         {"empty", PlistValue::dictionary()},
                         {"\xC3\xBCmlaut key", str("v")}})},
        {"512 levels", nested(kMaxPlistNestingDepth)},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        const std::string bytes = writeOrFail(value);
        ASSERT_TRUE(TRVBinaryPropertyList::hasBinaryMagic(bytes));
        PlistValue back = readOrFail(bytes);
        EXPECT_TRUE(isEqualInOrder(value, back)) << describe(value) << " vs " << describe(back);
        if (value.isDictionary()) {
            EXPECT_EQ(back.kind(), PlistValue::Kind::Dictionary);
        }
        EXPECT_EQ(writeOrFail(back), bytes);
    }
}

TEST(TRVBinaryPropertyList, UnsignedAboveSignedRangeStaysUnsigned) {
    PlistValue back = readOrFail(writeOrFail(PlistValue::unsignedInteger(18446744073709551615ull)));
    ASSERT_EQ(back.kind(), PlistValue::Kind::Integer);
    EXPECT_TRUE(back.isUnsignedInteger());
    EXPECT_EQ(back.uint64Value(), 18446744073709551615ull);
}

// ---- exact bytes ----------------------------------------------------------------------------------

TEST(TRVBinaryPropertyList, SmallestFileForTrue) {
    const std::string expected = std::string("bplist00\x09\x08", 10) + std::string(6, '\0') + "\x01\x01" + be(1, 8) +
                                 be(0, 8) + be(9, 8);
    EXPECT_EQ(writeOrFail(PlistValue::boolean(true)), expected);
}

TEST(TRVBinaryPropertyList, ObjectEncodings) {
    const std::vector<std::pair<PlistValue, std::string>> cases = {
        {i64(0), std::string("\x10\x00", 2)},
        {i64(255), "\x10\xFF"},
        {i64(256), std::string("\x11\x01\x00", 3)},
        {i64(65536), std::string("\x12\x00\x01\x00\x00", 5)},
        {i64(4294967296LL), std::string("\x13\x00\x00\x00\x01\x00\x00\x00\x00", 9)},
        {i64(-1), "\x13" + std::string(8, '\xFF')},
        {PlistValue::unsignedInteger(18446744073709551615ull), "\x14" + std::string(8, '\0') + std::string(8, '\xFF')},
        {PlistValue::real(1.5), "\x23" + be(0x3FF8000000000000ull, 8)},
        {PlistValue::date(-1), "\x33" + be(0xBFF0000000000000ull, 8)},
        {PlistValue::boolean(false), "\x08"},
        {str("abc"), "\x53" "abc"},
        {str("fifteen chars!!"), "\x5F\x10\x0F" "fifteen chars!!"},
        {str("\xC3\xA9"), std::string("\x61\x00\xE9", 3)},
        {str("\xF0\x9F\x98\x80"), std::string("\x62\xD8\x3D\xDE\x00", 5)},
        {PlistValue::data({1, 2}), "\x42\x01\x02"},
        {PlistValue::uid(5), "\x80\x05"},
        {PlistValue::uid(300), "\x81\x01\x2C"},
        {PlistValue::uid(70000), std::string("\x83\x00\x01\x11\x70", 5)},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(describe(value));
        EXPECT_EQ(objectBytes(writeOrFail(value)), expected);
    }
}

TEST(TRVBinaryPropertyList, EqualScalarsAreWrittenOnce) {
    // array, "a", {"a": "a"} -- the key and both values share one string object.
    const std::string bytes = writeOrFail(arr({str("a"), str("a"), dict({{"a", str("a")}})}));
    EXPECT_EQ(trailerObjectCount(bytes), 3u);
    EXPECT_EQ(objectBytes(bytes), "\xA3\x01\x01\x02" "\x51" "a" "\xD1\x01\x01");

    // Equal numbers of different kinds stay apart; equal ones are shared; containers never are.
    const std::string mixed = writeOrFail(arr({i64(1), i64(1), PlistValue::real(1), PlistValue::date(1),
                                               PlistValue::boolean(true), PlistValue::boolean(true),
                                               PlistValue::array(), PlistValue::array()}));
    EXPECT_EQ(trailerObjectCount(mixed), 1u + 4u + 2u);
}

TEST(TRVBinaryPropertyList, ReferenceSizeGrowsPast256Objects) {
    auto distinct = [](int n) {
        PlistArray items;
        for (int i = 0; i < n; ++i)
            items.push_back(i64(i));
        return arr(items);
    };
    const std::string fits = writeOrFail(distinct(255));  // 256 objects: indexes 0...255
    EXPECT_EQ(trailerRefSize(fits), 1u);
    const std::string grows = writeOrFail(distinct(256));
    EXPECT_EQ(trailerObjectCount(grows), 257u);
    EXPECT_EQ(trailerRefSize(grows), 2u);
    EXPECT_EQ(trailerOffsetSize(grows), 2u);
    EXPECT_TRUE(isEqualInOrder(readOrFail(grows), distinct(256)));
}

// ---- reading details ------------------------------------------------------------------------------

TEST(TRVBinaryPropertyList, ReadsEveryLegalWidth) {
    for (unsigned refSize = 1; refSize <= 8; ++refSize) {
        for (unsigned offsetSize = 1; offsetSize <= 8; ++offsetSize) {
            SCOPED_TRACE("ref " + std::to_string(refSize) + " offset " + std::to_string(offsetSize));
            Layout l;
            l.refSize = refSize;
            l.offsetSize = offsetSize;
            l.objects = {dictOf({1, 2}, {3, 4}, refSize), ascii("k"), utf16({0x6B, 0xE9}), int1(7), arrayOf({3, 1}, refSize)};
            PlistValue v = readOrFail(file(l));
            EXPECT_TRUE(isEqualInOrder(v, dict({{"k", i64(7)}, {"k\xC3\xA9", arr({i64(7), str("k")})}})))
                << describe(v);
        }
    }
}

TEST(TRVBinaryPropertyList, ReadsScalarForms) {
    const std::vector<std::pair<std::string, PlistValue>> cases = {
        {"\x22" + be(0x3FC00000, 4), PlistValue::real(1.5)},  // 4-byte real
        {"\x11\xFF\xFF", i64(65535)},
        {"\x12\xFF\xFF\xFF\xFF", i64(4294967295LL)},  // 4-byte integers are unsigned
        {"\x13" + std::string(8, '\xFF'), i64(-1)},
        {"\x14" + std::string(8, '\0') + std::string(8, '\xFF'), PlistValue::unsignedInteger(~0ull)},
        {"\x14" + std::string(8, '\0') + be(42, 8), i64(42)},
        {"\x14" + std::string(8, '\xFF') + be(static_cast<std::uint64_t>(-5), 8), i64(-5)},
        {"\x33" + be(0x3FF4000000000000ull, 8), PlistValue::date(1.25)},
        {"\x80\x07", PlistValue::uid(7)},
        {std::string("\x82\x01\x00\x00", 4), PlistValue::uid(65536)},
        {"\x8F" + std::string(8, '\0') + be(9, 8), PlistValue::uid(9)},
        {"\x4F\x10\x03" "abc", PlistValue::data({'a', 'b', 'c'})},
        {"\xA0", PlistValue::array()},
        {"\xD0", PlistValue::dictionary()},
        {ascii("caf\xC3\xA9"), str("caf\xC3\xA9")},                  // valid UTF-8 in an 8-bit string
        {ascii("caf\xE9 \xFF"), str("caf\xC3\xA9 \xC3\xBF")},        // otherwise Latin-1
        {utf16({0xD83D, 0xDE00, 0x41}), str("\xF0\x9F\x98\x80" "A")},
        {utf16({0x0000, 0xFFFF}), PlistValue::string(std::string("\0\xEF\xBF\xBF", 4))},
        // ASCII runs around wider characters, across the four-unit steps.
        {utf16({'H', 'e', 'l', 'l', 'o', ' ', 0xE9, 'a', 'b', 'c', 'd', 0xD83D, 0xDE00, 'x', 0x7F, 0x80, 'y'}),
         str("Hello \xC3\xA9" "abcd\xF0\x9F\x98\x80x\x7F\xC2\x80y")},
    };
    for (const auto& [object, expected] : cases) {
        SCOPED_TRACE(describe(expected));
        PlistValue v = readOrFail(file({object}));
        EXPECT_TRUE(isEqualInOrder(v, expected)) << describe(v);
    }
}

TEST(TRVBinaryPropertyList, DuplicateKeyKeepsLastValueInFirstPlace) {
    Layout l;
    l.objects = {dictOf({1, 2, 1}, {3, 4, 5}), ascii("a"), ascii("b"), int1(1), int1(2), int1(3)};
    PlistValue v = readOrFail(file(l));
    EXPECT_TRUE(isEqualInOrder(v, dict({{"a", i64(3)}, {"b", i64(2)}}))) << describe(v);
}

// Past the few keys compared pairwise: repeats through the same string object and through an
// equal one.
TEST(TRVBinaryPropertyList, RepeatedKeysInALargeDictionary) {
    Layout l;
    l.offsetSize = 2;
    std::vector<std::uint64_t> keys, values;
    PlistDictionary expected;
    l.objects.emplace_back();  // the dictionary, filled in below
    for (int i = 0; i < 30; ++i) {
        const std::string key = "key" + std::to_string(i % 11);
        keys.push_back(l.objects.size());
        l.objects.push_back(ascii(key));
        values.push_back(l.objects.size());
        l.objects.push_back(int1(static_cast<std::uint8_t>(i)));
        expected.setObject(i64(i), key);
    }
    keys[29] = keys[7];  // "key7" by reference as well
    expected.setObject(i64(29), "key7");
    l.objects[0] = dictOf(keys, values);
    PlistValue v = readOrFail(file(l));
    EXPECT_TRUE(isEqualInOrder(v, PlistValue::dictionary(expected))) << describe(v);
    ASSERT_EQ(v.kind(), PlistValue::Kind::Dictionary);
    EXPECT_EQ(v.dictionaryValue()->count(), 11u);
}

TEST(TRVBinaryPropertyList, SharedReferencesGiveIndependentContainers) {
    Layout l;
    l.objects = {arrayOf({1, 1}), arrayOf({2}), int1(5)};
    PlistValue v = readOrFail(file(l));
    ASSERT_EQ(v.kind(), PlistValue::Kind::Array);
    const auto& items = *v.arrayValue();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NE(items[0].containerIdentity(), items[1].containerIdentity());
}

// ---- malformed files ------------------------------------------------------------------------------

namespace {

std::string billionLaughs(int levels) {
    Layout l;
    for (int i = 0; i < levels; ++i)
        l.objects.push_back(arrayOf({static_cast<std::uint64_t>(i + 1), static_cast<std::uint64_t>(i + 1)}));
    l.objects.push_back("\x09");
    return file(l);
}

std::string deepArrays(int levels) {
    Layout l;
    l.refSize = 2;
    l.offsetSize = 2;
    for (int i = 0; i + 1 < levels; ++i)
        l.objects.push_back(arrayOf({static_cast<std::uint64_t>(i + 1)}, 2));
    l.objects.push_back("\xA0");
    return file(l);
}

// 16 levels of arrays of 16 refs over one 10,000-byte string: few values, many bytes.
std::string stringBomb() {
    Layout l;
    for (int i = 0; i < 4; ++i)
        l.objects.push_back(arrayOf(std::vector<std::uint64_t>(16, static_cast<std::uint64_t>(i + 1))));
    l.objects.push_back(ascii(std::string(10000, 'x')));
    l.offsetSize = 2;
    return file(l);
}

std::string withTrailerByte(std::string bytes, std::size_t fromEnd, char value) {
    bytes[bytes.size() - fromEnd] = value;
    return bytes;
}

}  // namespace

TEST(TRVBinaryPropertyList, RefusesMalformedFiles) {
    const std::string trueFile = file({"\x09"});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bplist00", "file too short (8 bytes)"},
        {trueFile.substr(0, trueFile.size() - 3), "file too short"},
        {"bplist01" + trueFile.substr(8), "missing the \"bplist00\" header"},
        {file({"\x09"}, [](Layout& l) { l.tableOffset = 4000; }), "offset table (at 4000"},
        {file({"\x09"}, [](Layout& l) { l.tableOffset = 3; }), "does not fit in the file"},
        {file({"\x09"}, [](Layout& l) { l.count = 0xFFFFFFFFFFFFFFFFull; }), "does not fit in the file"},
        {file({"\x09"}, [](Layout& l) { l.offsetSize = 8, l.count = 0x2000000000000001ull; }), "does not fit in the file"},
        {file({"\x09"}, [](Layout& l) { l.count = 0; }), "lists no objects"},
        {file({"\x09"}, [](Layout& l) { l.top = 1; }), "top object 1 out of range (1 objects)"},
        {withTrailerByte(trueFile, 26, 0), "offset size 0"},
        {withTrailerByte(trueFile, 26, 9), "offset size 9"},
        {withTrailerByte(trueFile, 25, 0), "object reference size 0"},
        {file({arrayOf({1}), "\x09"}, [](Layout& l) { l.offsetPatches = {{1, 200}}; }),
         "object 1 at offset 200 lies outside the object area"},
        {file({arrayOf({1}), "\x09"}, [](Layout& l) { l.offsetPatches = {{1, 3}}; }),
         "object 1 at offset 3 lies outside"},
        {file({arrayOf({1, 9}), "\x09"}), "object reference 9 out of range (2 objects)"},
        {file({"\x4F\x12\x7F\xFF\xFF\xFF"}), "count 2147483647 of object 0 exceeds the bytes left"},
        {file({"\xAF\x13" + std::string(8, '\x7F')}), "exceeds the bytes left"},
        {file({"\xAF\x13" + std::string(8, '\xFF')}), "negative count"},
        {file({"\xAF\x22" + be(0, 4)}), "is not a 1, 2, 4 or 8-byte integer"},
        {file({"\x5F"}), "count of object 0 runs past"},
        {file({"\x63" "ab"}), "exceeds the bytes left"},
        {file({std::string("\xA3\x00\x00", 3)}), "exceeds the bytes left"},  // the refs would run into the table
        {file({arrayOf({0})}), "reference cycle: object 0 contains itself"},
        {file({arrayOf({1}), dictOf({2}, {0}), ascii("k")}), "reference cycle: object 0"},
        {billionLaughs(28), "values through shared references"},
        {stringBomb(), "bytes of strings and data through shared references"},
        {deepArrays(600), "nested deeper than 512 levels"},
        {deepArrays(kMaxPlistNestingDepth + 1), "nested deeper than 512 levels"},
        {file({dictOf({1}, {1}), int1(1)}), "dictionary key (object 1, marker 0x10) is not a string"},
        {file({dictOf({1}, {2}), arrayOf({}), int1(1)}), "is not a string"},
        {file({"\x15" + std::string(32, '\0')}), "integer object 0 of 32 bytes"},
        {file({std::string("\x12\x00", 2)}), "integer object 0 runs past"},
        {file({std::string("\x21\x00\x00", 3)}), "real object 0 of 2 bytes"},
        {file({std::string("\x23\x00\x00", 3)}), "real object 0 runs past"},
        {file({std::string("\x33\x00", 2)}), "date object 0 runs past"},
        {file({"\x14" + be(1, 8) + be(0, 8)}), "128-bit integer object 0 does not fit in 64 bits"},
        {file({"\x14" + std::string(8, '\xFF') + be(5, 8)}), "does not fit in 64 bits"},
        {file({"\x8F" + be(1, 8) + be(0, 8)}), "UID object 0 does not fit"},
        {file({utf16({0x41, 0xD800})}), "string object 0 holds a lone UTF-16 surrogate"},
        {file({utf16({0xDC00, 0x41})}), "lone UTF-16 surrogate"},
        {file({utf16({0xD800, 0x41})}), "lone UTF-16 surrogate"},
        {file({utf16({0xDBFF, 0xDBFF})}), "lone UTF-16 surrogate"},
    };
    for (const auto& [bytes, message] : cases) {
        SCOPED_TRACE(message);
        PlistReadResult r = TRVBinaryPropertyList::read(bytes);
        EXPECT_FALSE(r.value.has_value());
        ASSERT_TRUE(r.error.has_value());
        EXPECT_EQ(r.error->domain, kCocoaErrorDomain);
        EXPECT_EQ(r.error->code, kPropertyListReadCorruptError);
        const std::string text = errorOf(r);
        EXPECT_EQ(text.rfind("Binary property list: ", 0), 0u) << text;
        EXPECT_NE(text.find(message), std::string::npos) << text;
    }
}

TEST(TRVBinaryPropertyList, RefusesUnknownMarkers) {
    for (int m : {0x00, 0x01, 0x07, 0x0C, 0x0E, 0x0F, 0x30, 0x34, 0x70, 0x90, 0xB0, 0xC0, 0xE0, 0xF0, 0xFF}) {
        const std::string bytes = file({std::string(1, static_cast<char>(m)) + std::string(16, '\0')});
        PlistReadResult r = TRVBinaryPropertyList::read(bytes);
        EXPECT_FALSE(r.value.has_value()) << m;
        EXPECT_NE(errorOf(r).find("unknown object marker"), std::string::npos) << errorOf(r);
    }
}

TEST(TRVBinaryPropertyList, NestingLimitIsExact) {
    EXPECT_TRUE(TRVBinaryPropertyList::read(deepArrays(kMaxPlistNestingDepth)).value.has_value());
}

TEST(TRVBinaryPropertyList, EveryTruncationIsRefusedOrRead) {
    const std::string bytes =
        writeOrFail(dict({{"name", str("\xE2\x82\xAC uro")}, {"list", arr({i64(-3), PlistValue::real(2.5)})}}));
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        PlistReadResult r = TRVBinaryPropertyList::read(std::string_view(bytes).substr(0, n));
        EXPECT_NE(r.value.has_value(), r.error.has_value()) << n;
    }
}

// ---- writing failures -----------------------------------------------------------------------------

TEST(TRVBinaryPropertyList, WriterRefuses) {
    auto cyclic = std::make_shared<PlistArray>();
    cyclic->push_back(PlistValue::array(cyclic));
    const std::vector<std::tuple<const char*, PlistValue, std::string>> cases = {
        {"no value", PlistValue(), "no property-list kind"},
        {"no value inside", arr({i64(1), PlistValue()}), "no property-list kind"},
        {"bad UTF-8 value", str("ok \xFF"), "not valid UTF-8"},
        {"bad UTF-8 key", dict({{"\xC0\x80", i64(1)}}), "not valid UTF-8"},
        {"encoded surrogate", str("\xED\xA0\x80"), "not valid UTF-8"},
        {"too deep", nested(kMaxPlistNestingDepth + 1), "nested deeper than 512 levels"},
        {"cycle through shared handles", PlistValue::array(cyclic), "nested deeper than 512 levels"},
    };
    for (const auto& [name, value, message] : cases) {
        SCOPED_TRACE(name);
        TRVError error;
        EXPECT_FALSE(TRVBinaryPropertyList::write(value, &error).has_value());
        EXPECT_EQ(error.code, kPropertyListReadCorruptError);
        EXPECT_NE(error.userInfoValue(kDebugDescriptionKey).find(message), std::string::npos)
            << error.userInfoValue(kDebugDescriptionKey);
    }
    cyclic->clear();
    EXPECT_FALSE(TRVBinaryPropertyList::write(PlistValue()).has_value());  // no error out-parameter
}

// ---- one cross-check with Python's plistlib -------------------------------------------------------

TEST(TRVBinaryPropertyList, AgreesWithPlistlib) {
    if (std::system("python3 -c 'import plistlib' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 not available";
    const std::string dir = testing::TempDir();
    const std::string ours = dir + "orv_bplist_ours.plist";
    const std::string theirs = dir + "orv_bplist_theirs.plist";
    const PlistValue value = dict({{"b", arr({i64(-7), PlistValue::unsignedInteger(~0ull), str("\xC3\xA9\xF0\x9F\x98\x80")})},
                                   {"a", PlistValue::data({0, 255})},
                                   {"u", PlistValue::uid(3)}});
    {
        std::ofstream(ours, std::ios::binary) << writeOrFail(value);
    }
    // plistlib reads our file and writes it back in its own layout; we read that.
    const std::string script =
        "import plistlib,sys\n"
        "v=plistlib.load(open(sys.argv[1],'rb'))\n"
        "assert v=={'b':[-7,2**64-1,'\\u00e9\\U0001F600'],'a':b'\\x00\\xff','u':plistlib.UID(3)}, v\n"
        "open(sys.argv[2],'wb').write(plistlib.dumps(v,fmt=plistlib.FMT_BINARY,sort_keys=False))\n";
    const std::string scriptPath = dir + "orv_bplist_check.py";
    {
        std::ofstream(scriptPath) << script;
    }
    ASSERT_EQ(std::system(("python3 " + scriptPath + " " + ours + " " + theirs).c_str()), 0);
    std::ifstream in(theirs, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(isEqualInOrder(readOrFail(bytes), value));
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    std::remove(scriptPath.c_str());
}
