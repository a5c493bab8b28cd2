#include "model/TRVBinaryPropertyList.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/PlistDictionary.h"
#include "model/PlistLimits.h"
#include "model/PlistRepeatedKeys.h"
#include "model/TRVMutableSortedDictionary.h"

// Layout: "bplist00", the objects, a table of their offsets, and a 32-byte trailer (6 unused
// bytes, offset int size, object ref size, object count, top object, offset table offset, the
// last three as 8-byte big-endian numbers). Objects refer to each other by index.
//
// A reference may be shared, so a small file can describe a huge tree ([x, x] nested 30 times).
// The reader builds an independent copy per reference and stops once the values and bytes it has
// produced exceed a budget proportional to the file size.

namespace orv {

namespace {

constexpr std::string_view kMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;
const std::string kPrefix = "Binary property list: ";

constexpr std::uint64_t kValueBudgetBase = 1000000;
constexpr std::uint64_t kByteBudgetBase = 64ull << 20;
constexpr std::uint64_t kBudgetPerFileByte = 16;

inline std::uint64_t readBigEndian(const std::uint8_t* p, unsigned n) {
    switch (n) {
    case 1: return p[0];
    case 2: return (std::uint64_t(p[0]) << 8) | p[1];
    case 4:
        return (std::uint64_t(p[0]) << 24) | (std::uint64_t(p[1]) << 16) | (std::uint64_t(p[2]) << 8) | p[3];
    case 8: {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        if constexpr (std::endian::native == std::endian::little)
            v = __builtin_bswap64(v);
        return v;
    }
    default: {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    }
    }
}

struct Hex {
    std::uint8_t byte;
};

inline void appendPart(std::string& s, Hex h) {
    static const char* digits = "0123456789ABCDEF";
    s += "0x";
    s += digits[h.byte >> 4];
    s += digits[h.byte & 15];
}
template <class T>
void appendPart(std::string& s, const T& v) {
    if constexpr (std::is_integral_v<T>)
        s += std::to_string(v);
    else
        s += v;
}

// Keeps the first failure; the message is put together out of line, away from the hot paths.
class Failure {
protected:
    template <class... Parts>
    [[gnu::cold, gnu::noinline]] bool fail(const Parts&... parts) {
        if (error_.empty())
            (appendPart(error_, parts), ...);
        return false;
    }
    std::string error_;
};

inline bool allAscii(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull)
            return false;
    }
    for (; i < n; ++i)
        if (p[i] & 0x80)
            return false;
    return true;
}

// Whether the four big-endian UTF-16 units at p are all ASCII: every high byte 0, every low
// byte below 0x80. Most text in UTF-16 strings is, so it is taken four units at a time.
inline bool asciiUnits4(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t highBytes =
        std::endian::native == std::endian::little ? 0x80FF80FF80FF80FFull : 0xFF80FF80FF80FF80ull;
    return (w & highBytes) == 0;
}

// Decodes one UTF-8 sequence at p[i] (not ASCII); returns its length, 0 when malformed
// (overlong forms, surrogates and values above U+10FFFF are malformed).
inline unsigned decodeUtf8(const std::uint8_t* p, std::size_t n, std::size_t i, std::uint32_t& cp) {
    const std::uint8_t c = p[i];
    auto cont = [&](std::size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
    if (c < 0xC2)
        return 0;
    if (c < 0xE0) {
        if (!cont(1))
            return 0;
        cp = (std::uint32_t(c & 0x1F) << 6) | (p[i + 1] & 0x3F);
        return 2;
    }
    if (c < 0xF0) {
        if (!cont(1) || !cont(2))
            return 0;
        cp = (std::uint32_t(c & 0x0F) << 12) | (std::uint32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
        return 3;
    }
    if (c < 0xF5) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        cp = (std::uint32_t(c & 0x07) << 18) | (std::uint32_t(p[i + 1] & 0x3F) << 12) |
             (std::uint32_t(p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
        if (cp < 0x10000 || cp > 0x10FFFF)
            return 0;
        return 4;
    }
    return 0;
}

bool isValidUtf8(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (!(w & 0x8080808080808080ull)) {
                i += 8;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        std::uint32_t cp;
        const unsigned len = decodeUtf8(p, n, i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

inline void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        const char b[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(b, 2);
    } else if (cp < 0x10000) {
        const char b[3] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(b, 3);
    } else {
        const char b[4] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                           static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(b, 4);
    }
}

// ---------------------------------------------------------------------------------------------
// Reader

class Reader : Failure {
public:
    explicit Reader(std::string_view bytes)
        : p_(reinterpret_cast<const std::uint8_t*>(bytes.data())), size_(bytes.size()) {}

    PlistReadResult run() {
        PlistReadResult result;
        PlistValue top;
        if (readTrailer() && readValue(topObject_, 0, top))
            result.value = std::move(top);
        else
            result.error = TRVError::propertyListError(kPrefix + error_);
        return result;
    }

private:
    bool readTrailer() {
        if (size_ < kMagic.size() + kTrailerSize)
            return fail("file too short (", size_, " bytes)");
        if (std::memcmp(p_, kMagic.data(), kMagic.size()) != 0)
            return fail("missing the \"bplist00\" header");
        const std::uint8_t* t = p_ + size_ - kTrailerSize;
        offsetSize_ = t[6];
        refSize_ = t[7];
        objectCount_ = readBigEndian(t + 8, 8);
        topObject_ = readBigEndian(t + 16, 8);
        const std::uint64_t tableOffset = readBigEndian(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8)
            return fail("offset size ", offsetSize_, " in the trailer is not 1...8");
        if (refSize_ < 1 || refSize_ > 8)
            return fail("object reference size ", refSize_, " in the trailer is not 1...8");
        if (objectCount_ == 0)
            return fail("the trailer lists no objects");
        if (topObject_ >= objectCount_)
            return fail("top object ", topObject_, " out of range (", objectCount_, " objects)");
        const std::uint64_t tableLimit = size_ - kTrailerSize;
        // The offset table sits between the objects and the trailer; multiply only after the
        // count is known to fit.
        if (tableOffset < kMagic.size() + 1 || tableOffset > tableLimit ||
            objectCount_ > (tableLimit - tableOffset) / offsetSize_)
            return fail("offset table (at ", tableOffset, ", ", objectCount_, " entries of ", offsetSize_, " bytes) does not fit in the file (", size_, " bytes)");
        table_ = p_ + tableOffset;
        objectEnd_ = tableOffset;
        onPath_.assign(objectCount_, 0);
        valueBudget_ = kValueBudgetBase + kBudgetPerFileByte * size_;
        byteBudget_ = kByteBudgetBase + kBudgetPerFileByte * size_;
        return true;
    }

    // The offset of object `ref`, checked to lie in the object area.
    bool locate(std::uint64_t ref, std::uint64_t& offset) {
        if (ref >= objectCount_)
            return fail("object reference ", ref, " out of range (", objectCount_, " objects)");
        offset = readBigEndian(table_ + ref * offsetSize_, offsetSize_);
        if (offset < kMagic.size() || offset >= objectEnd_)
            return fail("object ", ref, " at offset ", offset, " lies outside the object area (8...", objectEnd_ - 1, ")");
        return true;
    }

    std::uint64_t bytesLeft(std::uint64_t pos) const { return pos <= objectEnd_ ? objectEnd_ - pos : 0; }

    // The element or byte count of the object whose marker is at `pos`: the marker's low nibble, or
    // for 0xF an integer object after it. `pos` ends after the count.
    bool readCount(std::uint64_t ref, std::uint64_t& pos, std::uint64_t& count) {
        const std::uint8_t low = p_[pos] & 0x0F;
        ++pos;
        if (low != 0x0F) {
            count = low;
            return true;
        }
        if (bytesLeft(pos) < 1)
            return fail("count of object ", ref, " runs past the object area");
        const std::uint8_t marker = p_[pos];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            return fail("count of object ", ref, " is not a 1, 2, 4 or 8-byte integer (marker ", Hex{marker}, ")");
        const unsigned n = 1u << (marker & 0x0F);
        ++pos;
        if (bytesLeft(pos) < n)
            return fail("count of object ", ref, " runs past the object area");
        count = readBigEndian(p_ + pos, n);
        pos += n;
        if (n == 8 && count > static_cast<std::uint64_t>(INT64_MAX))
            return fail("negative count in object ", ref);
        return true;
    }

    bool countTooLarge(std::uint64_t ref, std::uint64_t count, std::uint64_t unit, std::uint64_t pos) {
        if (count > bytesLeft(pos) / unit) {
            fail("count ", count, " of object ", ref, " exceeds the bytes left in the object area");
            return true;
        }
        return false;
    }

    bool chargeValue() {
        if (++values_ > valueBudget_)
            return fail("the file expands into more than ", valueBudget_, " values through shared references");
        return true;
    }

    bool chargeBytes(std::uint64_t n) {
        bytes_ += n;
        if (bytes_ > byteBudget_)
            return fail("the file expands into more than ", byteBudget_, " bytes of strings and data through shared references");
        return true;
    }

    // A string object (marker 0x5n or 0x6n at `pos`) into `out`.
    bool readStringAt(std::uint64_t ref, std::uint64_t pos, std::string& out) {
        const std::uint8_t marker = p_[pos];
        std::uint64_t count;
        if (!readCount(ref, pos, count))
            return false;
        const std::uint8_t* s = p_ + pos;
        if ((marker & 0xF0) == 0x50) {
            if (countTooLarge(ref, count, 1, pos) || !chargeBytes(count))
                return false;
            if (allAscii(s, count) || isValidUtf8(s, count)) {
                out = std::string(reinterpret_cast<const char*>(s), count);
            } else {
                // Not UTF-8: the bytes are Latin-1.
                out.clear();
                out.reserve(count + count / 2);
                for (std::uint64_t i = 0; i < count; ++i)
                    appendUtf8(out, s[i]);
            }
            return true;
        }
        if (countTooLarge(ref, count, 2, pos) || !chargeBytes(2 * count))
            return false;
        // Into a scratch buffer of the largest size (three bytes a unit; a pair of units takes
        // four), then one copy of the exact size into the string.
        if (scratch_.size() < 3 * count)
            scratch_.resize(3 * count);
        char* const start = scratch_.data();
        char* w = start;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (i + 4 <= count && asciiUnits4(s + 2 * i)) {
                for (unsigned k = 0; k < 4; ++k)
                    w[k] = static_cast<char>(s[2 * i + 2 * k + 1]);
                w += 4;
                i += 3;
                continue;
            }
            std::uint32_t u = (std::uint32_t(s[2 * i]) << 8) | s[2 * i + 1];
            if (u < 0x80) {
                *w++ = static_cast<char>(u);
            } else if (u < 0x800) {
                *w++ = static_cast<char>(0xC0 | (u >> 6));
                *w++ = static_cast<char>(0x80 | (u & 0x3F));
            } else if (u < 0xD800 || u > 0xDFFF) {
                *w++ = static_cast<char>(0xE0 | (u >> 12));
                *w++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                *w++ = static_cast<char>(0x80 | (u & 0x3F));
            } else {
                const std::uint32_t low =
                    u <= 0xDBFF && i + 1 < count ? (std::uint32_t(s[2 * i + 2]) << 8) | s[2 * i + 3] : 0;
                if (low < 0xDC00 || low > 0xDFFF)
                    return fail("string object ", ref, " holds a lone UTF-16 surrogate");
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                ++i;
                *w++ = static_cast<char>(0xF0 | (u >> 18));
                *w++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
                *w++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                *w++ = static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        out.assign(start, static_cast<std::size_t>(w - start));
        return true;
    }

    bool readKey(std::uint64_t ref, std::string& out) {
        std::uint64_t pos;
        if (!locate(ref, pos) || !chargeValue())
            return false;
        const std::uint8_t type = p_[pos] & 0xF0;
        if (type != 0x50 && type != 0x60)
            return fail("dictionary key (object ", ref, ", marker ", Hex{p_[pos]}, ") is not a string");
        return readStringAt(ref, pos, out);
    }

    bool readValue(std::uint64_t ref, int depth, PlistValue& out) {
        std::uint64_t pos;
        if (!locate(ref, pos) || !chargeValue())
            return false;
        const std::uint8_t marker = p_[pos];
        const std::uint8_t low = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09) {
                out = PlistValue::boolean(marker == 0x09);
                return true;
            }
            break;
        case 0x1: {
            if (low > 4)
                return fail("integer object ", ref, " of ", 1ull << low, " bytes (only 1, 2, 4, 8 or 16)");
            const unsigned n = 1u << low;
            ++pos;
            if (bytesLeft(pos) < n)
                return fail("integer object ", ref, " runs past the object area");
            if (n < 8) {
                out = PlistValue::integer(static_cast<std::int64_t>(readBigEndian(p_ + pos, n)));
            } else if (n == 8) {
                out = PlistValue::integer(static_cast<std::int64_t>(readBigEndian(p_ + pos, 8)));
            } else {
                const std::uint64_t high = readBigEndian(p_ + pos, 8);
                const std::uint64_t lowBits = readBigEndian(p_ + pos + 8, 8);
                if (high == 0)
                    out = PlistValue::unsignedInteger(lowBits);
                else if (high == ~0ull && (lowBits >> 63))
                    out = PlistValue::integer(static_cast<std::int64_t>(lowBits));
                else
                    return fail("128-bit integer object ", ref, " does not fit in 64 bits");
            }
            return true;
        }
        case 0x2: {
            ++pos;
            if (low == 2) {
                if (bytesLeft(pos) < 4)
                    return fail("real object ", ref, " runs past the object area");
                out = PlistValue::real(
                    static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(readBigEndian(p_ + pos, 4)))));
                return true;
            }
            if (low == 3) {
                if (bytesLeft(pos) < 8)
                    return fail("real object ", ref, " runs past the object area");
                out = PlistValue::real(std::bit_cast<double>(readBigEndian(p_ + pos, 8)));
                return true;
            }
            return fail("real object ", ref, " of ", 1ull << low, " bytes (only 4 or 8)");
        }
        case 0x3:
            if (marker != 0x33)
                break;
            ++pos;
            if (bytesLeft(pos) < 8)
                return fail("date object ", ref, " runs past the object area");
            out = PlistValue::date(std::bit_cast<double>(readBigEndian(p_ + pos, 8)));
            return true;
        case 0x4: {
            std::uint64_t count;
            if (!readCount(ref, pos, count))
                return false;
            if (countTooLarge(ref, count, 1, pos) || !chargeBytes(count))
                return false;
            out = PlistValue::data(PlistData(p_ + pos, p_ + pos + count));
            return true;
        }
        case 0x5:
        case 0x6: {
            std::string s;
            if (!readStringAt(ref, pos, s))
                return false;
            out = PlistValue::string(std::move(s));
            return true;
        }
        case 0x8: {
            const unsigned n = low + 1u;
            ++pos;
            if (bytesLeft(pos) < n)
                return fail("UID object ", ref, " runs past the object area");
            if (n > 8) {
                for (unsigned i = 0; i < n - 8; ++i)
                    if (p_[pos + i] != 0)
                        return fail("UID object ", ref, " does not fit in 64 bits");
                pos += n - 8;
            }
            out = PlistValue::uid(readBigEndian(p_ + pos, n > 8 ? 8 : n));
            return true;
        }
        case 0xA: return readArray(ref, pos, depth, out);
        case 0xD: return readDictionary(ref, pos, depth, out);
        default: break;
        }
        return fail("unknown object marker ", Hex{marker}, " (object ", ref, ")");
    }

    bool enterContainer(std::uint64_t ref, int depth) {
        if (depth >= kMaxPlistNestingDepth)
            return fail("containers nested deeper than ", kMaxPlistNestingDepth, " levels");
        if (onPath_[ref])
            return fail("reference cycle: object ", ref, " contains itself");
        onPath_[ref] = 1;
        return true;
    }

    bool readArray(std::uint64_t ref, std::uint64_t pos, int depth, PlistValue& out) {
        std::uint64_t count;
        if (!readCount(ref, pos, count) || countTooLarge(ref, count, refSize_, pos) || !enterContainer(ref, depth))
            return false;
        auto items = std::make_shared<PlistArray>();
        items->resize(count);
        const std::uint8_t* refs = p_ + pos;
        for (std::uint64_t i = 0; i < count; ++i)
            if (!readValue(readBigEndian(refs + i * refSize_, refSize_), depth + 1, (*items)[i]))
                return false;
        onPath_[ref] = 0;
        out = PlistValue::array(std::move(items));
        return true;
    }

    bool readDictionary(std::uint64_t ref, std::uint64_t pos, int depth, PlistValue& out) {
        std::uint64_t count;
        if (!readCount(ref, pos, count) || countTooLarge(ref, count, 2ull * refSize_, pos) ||
            !enterContainer(ref, depth))
            return false;
        std::vector<PlistDictionary::Entry> entries;
        entries.reserve(count);
        const std::uint8_t* keyRefs = p_ + pos;
        const std::uint8_t* valueRefs = keyRefs + count * refSize_;
        for (std::uint64_t i = 0; i < count; ++i) {
            auto& [key, value] = entries.emplace_back();
            if (!readKey(readBigEndian(keyRefs + i * refSize_, refSize_), key) ||
                !readValue(readBigEndian(valueRefs + i * refSize_, refSize_), depth + 1, value))
                return false;
        }
        const std::size_t distinct = markRepeatedKeys(
            entries.size(), [&](std::size_t i) -> const std::string& { return entries[i].first; },
            [&](std::size_t from, std::size_t to) { entries[to].second = std::move(entries[from].second); },
            repeatedKeys_);
        if (distinct < entries.size()) {
            std::size_t kept = 0;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (repeatedKeys_.repeated[i])
                    continue;
                if (kept != i)
                    entries[kept] = std::move(entries[i]);
                ++kept;
            }
            entries.resize(kept);
        }
        onPath_[ref] = 0;
        // Made last: the reader then never goes back to memory that its content has pushed out
        // of the cache.
        out = PlistValue::dictionary(std::make_shared<PlistDictionary>(std::move(entries)));
        return true;
    }

    const std::uint8_t* p_;
    std::uint64_t size_;
    const std::uint8_t* table_ = nullptr;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t topObject_ = 0;
    std::uint64_t objectEnd_ = 0;
    std::vector<std::uint8_t> onPath_;
    RepeatedKeyScratch repeatedKeys_;
    std::string scratch_;  // UTF-16 strings are converted here first
    std::uint64_t values_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint64_t valueBudget_ = 0;
    std::uint64_t byteBudget_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Writer

class Writer : Failure {
public:
    std::optional<std::string> run(const PlistValue& top, TRVError* error) {
        std::uint32_t topId;
        std::string out;
        if (!visit(top, 0, topId) || !emit(out)) {
            if (error)
                *error = TRVError::propertyListError(kPrefix + error_);
            return std::nullopt;
        }
        return out;
    }

private:
    enum Type : std::uint8_t { False, True, Int, UnsignedInt, Real, Date, Uid, String, Data, Array, Dict };

    // One object of the file. `p` is the PlistValue (data), the std::string (strings) or unused;
    // containers own refs_[refStart, refStart + count) (keys then values for dictionaries).
    struct Object {
        const void* p;
        std::uint64_t bits;
        std::uint32_t refStart;
        std::uint32_t count;
        Type type;
    };

    struct Slot {
        std::uint32_t idPlusOne;
        std::uint32_t hash;
    };

    static std::uint32_t mix(std::uint64_t x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ull;
        x ^= x >> 33;
        return static_cast<std::uint32_t>(x);
    }

    bool newObject(Object o, std::uint32_t& id) {
        if (objects_.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
            return fail("too many objects");
        id = static_cast<std::uint32_t>(objects_.size());
        objects_.push_back(o);
        return true;
    }

    bool sameScalar(const Object& o, Type type, std::uint64_t bits, const std::string* s) const {
        if (o.type != type)
            return false;
        return type == String ? *static_cast<const std::string*>(o.p) == *s : o.bits == bits;
    }

    void growTable() {
        std::vector<Slot> old = std::move(table_);
        table_.assign(old.empty() ? 1024 : old.size() * 2, Slot{0, 0});
        const std::size_t mask = table_.size() - 1;
        for (const Slot& s : old) {
            if (!s.idPlusOne)
                continue;
            std::size_t i = s.hash & mask;
            while (table_[i].idPlusOne)
                i = (i + 1) & mask;
            table_[i] = s;
        }
    }

    // The id of the one object holding this scalar, made on first sight.
    bool unique(Type type, std::uint64_t bits, const std::string* s, const void* p, std::uint32_t& id) {
        if (2 * (tableUsed_ + 1) > table_.size())
            growTable();
        const std::uint32_t h =
            type == String ? mix(std::hash<std::string_view>{}(*s)) : mix(bits * 0x9E3779B97F4A7C15ull + type);
        const std::size_t mask = table_.size() - 1;
        std::size_t i = h & mask;
        for (; table_[i].idPlusOne; i = (i + 1) & mask) {
            if (table_[i].hash == h && sameScalar(objects_[table_[i].idPlusOne - 1], type, bits, s)) {
                id = table_[i].idPlusOne - 1;
                return true;
            }
        }
        if (!newObject(Object{type == String ? s : p, bits, 0, 0, type}, id))
            return false;
        table_[i] = Slot{id + 1, h};
        ++tableUsed_;
        return true;
    }

    bool uniqueString(const std::string& s, std::uint32_t& id) { return unique(String, 0, &s, &s, id); }

    bool reserveRefs(std::size_t n, std::uint32_t& start) {
        if (refs_.size() + n > std::numeric_limits<std::uint32_t>::max())
            return fail("too many object references");
        start = static_cast<std::uint32_t>(refs_.size());
        refs_.resize(refs_.size() + n);
        return true;
    }

    bool enterContainer(int depth) {
        if (depth >= kMaxPlistNestingDepth)
            return fail("containers nested deeper than ", kMaxPlistNestingDepth, " levels");
        return true;
    }

    bool visit(const PlistValue& v, int depth, std::uint32_t& id) {
        using K = PlistValue::Kind;
        switch (v.kind()) {
        case K::None: return fail("cannot write a value of no property-list kind");
        case K::Boolean: return unique(v.boolValue() ? True : False, 0, nullptr, nullptr, id);
        case K::Integer: return unique(v.isUnsignedInteger() ? UnsignedInt : Int, v.uint64Value(), nullptr, nullptr, id);
        case K::Real: return unique(Real, std::bit_cast<std::uint64_t>(v.realValue()), nullptr, nullptr, id);
        case K::Date: return unique(Date, std::bit_cast<std::uint64_t>(v.dateValue()), nullptr, nullptr, id);
        case K::Uid: return unique(Uid, v.uidValue(), nullptr, nullptr, id);
        case K::String: return uniqueString(v.stringValue(), id);
        case K::Data: return newObject(Object{&v, 0, 0, 0, Data}, id);
        case K::Array: {
            const PlistArray& items = *v.arrayValue();
            std::uint32_t start = 0;
            if (!enterContainer(depth) || !reserveRefs(items.size(), start) ||
                !newObject(Object{nullptr, 0, start, static_cast<std::uint32_t>(items.size()), Array}, id))
                return false;
            for (std::size_t i = 0; i < items.size(); ++i) {
                std::uint32_t child;
                if (!visit(items[i], depth + 1, child))
                    return false;
                refs_[start + i] = child;
            }
            return true;
        }
        case K::Dictionary: {
            const PlistDictionary& d = *v.dictionaryValue();
            const std::size_t n = d.count();
            std::uint32_t start = 0;
            if (!enterContainer(depth) || !reserveRefs(2 * n, start) ||
                !newObject(Object{nullptr, 0, start, static_cast<std::uint32_t>(n), Dict}, id))
                return false;
            std::size_t i = 0;
            for (const auto& [key, value] : d) {
                std::uint32_t k;
                if (!uniqueString(key, k))
                    return false;
                refs_[start + i++] = k;
            }
            i = 0;
            for (const auto& [key, value] : d) {
                std::uint32_t child;
                if (!visit(value, depth + 1, child))
                    return false;
                refs_[start + n + i++] = child;
            }
            return true;
        }
        case K::SortedDictionary: {
            const TRVMutableSortedDictionary& d = *v.sortedDictionaryValue();
            std::vector<std::pair<const std::string*, const PlistValue*>> entries;
            entries.reserve(d.keys().size());
            d.forEachInOrder(
                [&](const std::string& key, const PlistValue& value) { entries.emplace_back(&key, &value); });
            const std::size_t n = entries.size();
            std::uint32_t start = 0;
            if (!enterContainer(depth) || !reserveRefs(2 * n, start) ||
                !newObject(Object{nullptr, 0, start, static_cast<std::uint32_t>(n), Dict}, id))
                return false;
            for (std::size_t i = 0; i < n; ++i) {
                std::uint32_t k;
                if (!uniqueString(*entries[i].first, k))
                    return false;
                refs_[start + i] = k;
            }
            for (std::size_t i = 0; i < n; ++i) {
                std::uint32_t child;
                if (!visit(*entries[i].second, depth + 1, child))
                    return false;
                refs_[start + n + i] = child;
            }
            return true;
        }
        }
        return fail("cannot write a value of unknown kind");
    }

    static unsigned minimalSize(std::uint64_t maxValue) {
        if (maxValue <= 0xFF)
            return 1;
        if (maxValue <= 0xFFFF)
            return 2;
        if (maxValue <= 0xFFFFFFFF)
            return 4;
        return 8;
    }

    static void putBigEndian(std::string& out, std::uint64_t v, unsigned n) {
        char b[8];
        for (unsigned i = 0; i < n; ++i)
            b[i] = static_cast<char>(v >> (8 * (n - 1 - i)));
        out.append(b, n);
    }

    static void putInteger(std::string& out, std::uint64_t v) {
        const unsigned n = minimalSize(v);
        out += static_cast<char>(0x10 | std::countr_zero(n));
        putBigEndian(out, v, n);
    }

    static void putMarker(std::string& out, std::uint8_t type, std::uint64_t count) {
        if (count < 15) {
            out += static_cast<char>(type | count);
        } else {
            out += static_cast<char>(type | 0x0F);
            putInteger(out, count);
        }
    }

    void putRefs(std::string& out, std::uint32_t start, std::uint32_t n) {
        const std::size_t at = out.size();
        out.resize(at + std::size_t(n) * refSize_);
        char* w = out.data() + at;
        const std::uint32_t* r = refs_.data() + start;
        switch (refSize_) {
        case 1:
            for (std::uint32_t i = 0; i < n; ++i)
                w[i] = static_cast<char>(r[i]);
            break;
        case 2:
            for (std::uint32_t i = 0; i < n; ++i) {
                w[2 * i] = static_cast<char>(r[i] >> 8);
                w[2 * i + 1] = static_cast<char>(r[i]);
            }
            break;
        default:
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint32_t x = r[i];
                char* q = w + 4 * std::size_t(i);
                q[0] = static_cast<char>(x >> 24);
                q[1] = static_cast<char>(x >> 16);
                q[2] = static_cast<char>(x >> 8);
                q[3] = static_cast<char>(x);
            }
            break;
        }
    }

    bool putString(std::string& out, const std::string& s) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
        const std::size_t n = s.size();
        if (allAscii(p, n)) {
            putMarker(out, 0x50, n);
            out.append(s);
            return true;
        }
        std::size_t units = 0;
        for (std::size_t i = 0; i < n;) {
            if (p[i] < 0x80) {
                ++units;
                ++i;
                continue;
            }
            std::uint32_t cp;
            const unsigned len = decodeUtf8(p, n, i, cp);
            if (len == 0)
                return fail("string is not valid UTF-8");
            units += cp >= 0x10000 ? 2 : 1;
            i += len;
        }
        putMarker(out, 0x60, units);
        const std::size_t at = out.size();
        out.resize(at + 2 * units);
        char* w = out.data() + at;
        for (std::size_t i = 0; i < n;) {
            std::uint32_t cp = p[i];
            unsigned len = 1;
            if (cp >= 0x80)
                len = decodeUtf8(p, n, i, cp);
            i += len;
            if (cp >= 0x10000) {
                const std::uint32_t high = 0xD800 + ((cp - 0x10000) >> 10);
                const std::uint32_t low = 0xDC00 + ((cp - 0x10000) & 0x3FF);
                *w++ = static_cast<char>(high >> 8);
                *w++ = static_cast<char>(high);
                *w++ = static_cast<char>(low >> 8);
                *w++ = static_cast<char>(low);
            } else {
                *w++ = static_cast<char>(cp >> 8);
                *w++ = static_cast<char>(cp);
            }
        }
        return true;
    }

    bool emit(std::string& out) {
        const std::size_t count = objects_.size();
        refSize_ = minimalSize(count - 1);
        out.reserve(kMagic.size() + count * 10 + refs_.size() * refSize_ + count * 4 + kTrailerSize);
        out.append(kMagic);
        std::vector<std::uint64_t> offsets(count);
        for (std::size_t id = 0; id < count; ++id) {
            const Object& o = objects_[id];
            offsets[id] = out.size();
            switch (o.type) {
            case False: out += '\x08'; break;
            case True: out += '\x09'; break;
            case Int:
                if (static_cast<std::int64_t>(o.bits) < 0) {
                    out += '\x13';
                    putBigEndian(out, o.bits, 8);
                } else {
                    putInteger(out, o.bits);
                }
                break;
            case UnsignedInt:
                out += '\x14';
                putBigEndian(out, 0, 8);
                putBigEndian(out, o.bits, 8);
                break;
            case Real:
                out += '\x23';
                putBigEndian(out, o.bits, 8);
                break;
            case Date:
                out += '\x33';
                putBigEndian(out, o.bits, 8);
                break;
            case Uid: {
                const unsigned n = minimalSize(o.bits);
                out += static_cast<char>(0x80 | (n - 1));
                putBigEndian(out, o.bits, n);
                break;
            }
            case String:
                if (!putString(out, *static_cast<const std::string*>(o.p)))
                    return false;
                break;
            case Data: {
                const PlistData& d = static_cast<const PlistValue*>(o.p)->dataValue();
                putMarker(out, 0x40, d.size());
                out.append(reinterpret_cast<const char*>(d.data()), d.size());
                break;
            }
            case Array:
                putMarker(out, 0xA0, o.count);
                putRefs(out, o.refStart, o.count);
                break;
            case Dict:
                putMarker(out, 0xD0, o.count);
                putRefs(out, o.refStart, 2 * o.count);
                break;
            }
        }
        const std::uint64_t tableOffset = out.size();
        const unsigned offsetSize = minimalSize(offsets.back());
        const std::size_t at = out.size();
        out.resize(at + count * offsetSize);
        char* w = out.data() + at;
        for (std::uint64_t off : offsets)
            for (unsigned i = 0; i < offsetSize; ++i)
                *w++ = static_cast<char>(off >> (8 * (offsetSize - 1 - i)));
        out.append(6, '\0');
        out += static_cast<char>(offsetSize);
        out += static_cast<char>(refSize_);
        putBigEndian(out, count, 8);
        putBigEndian(out, 0, 8);
        putBigEndian(out, tableOffset, 8);
        return true;
    }

    std::vector<Object> objects_;
    std::vector<std::uint32_t> refs_;
    std::vector<Slot> table_;
    std::size_t tableUsed_ = 0;
    unsigned refSize_ = 1;
};

}  // namespace

bool TRVBinaryPropertyList::hasBinaryMagic(std::string_view bytes) { return bytes.substr(0, 8) == kMagic; }

PlistReadResult TRVBinaryPropertyList::read(std::string_view bytes) { return Reader(bytes).run(); }

std::optional<std::string> TRVBinaryPropertyList::write(const PlistValue& value, TRVError* error) {
    return Writer().run(value, error);
}

}  // namespace orv
