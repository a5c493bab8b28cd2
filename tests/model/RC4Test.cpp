#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/KeyedPropertyList.h"
#include "model/PlistDictionary.h"
#include "model/RC4.h"
#include "model/TRVPropertyListSerialization.h"

using namespace orv;

namespace {

std::vector<std::uint8_t> fromHex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t n = 0; n + 1 < hex.size(); n += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(n, 2)), nullptr, 16)));
    return bytes;
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

struct KeystreamCase {
    const char* key;
    std::vector<std::pair<std::size_t, const char*>> blocks;  // offset, 16 bytes of keystream
};

// RFC 6229, section 2: the keystream of 40-, 56-, 64-, 80- and 128-bit keys at several offsets.
const std::vector<KeystreamCase> kRFC6229 = {
    {"0102030405",
     {{0, "b2396305f03dc027ccc3524a0a1118a8"},
      {16, "6982944f18fc82d589c403a47a0d0919"},
      {240, "28cb1132c96ce286421dcaadb8b69eae"},
      {256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
      {1008, "45129048e6a0ed0b56b490338f078da5"},
      {1024, "30abbcc7c20b01609f23ee2d5f6bb7df"},
      {4080, "068326a2118416d21f9d04b2cd1ca050"},
      {4096, "ff25b58995996707e51fbdf08b34d875"}}},
    {"01020304050607",
     {{0, "293f02d47f37c9b633f2af5285feb46b"},
      {16, "e620f1390d19bd84e2e0fd752031afc1"},
      {240, "914f02531c9218810df60f67e338154c"},
      {256, "d0fdb583073ce85ab83917740ec011d5"},
      {1008, "f3b9a7e3b297bf9ad804512f9063eff1"},
      {1024, "8ecb67a9ba1f55a5a067e2b026a3676f"},
      {4080, "f3172ceffc3b3d997c85ccd5af1a950c"},
      {4096, "e74b0b9731227fd37c0ec08a47ddd8b8"}}},
    {"0102030405060708",
     {{0, "97ab8a1bf0afb96132f2f67258da15a8"},
      {16, "8263efdb45c4a18684ef87e6b19e5b09"},
      {240, "9636ebc9841926f4f7d1f362bddf6e18"},
      {256, "d0a990ff2c05fef5b90373c9ff4b870a"},
      {1008, "273c9c4b27f322e4e716ef53a47de7a4"},
      {1024, "c6d0e7b226259fa9023490b26167ad1d"},
      {4080, "d5fa5a3469d29aaaf83d23589db8c85b"},
      {4096, "3fb46e2c8f0f068edce8cdcd7dfc5862"}}},
    {"0102030405060708090a",
     {{0, "ede3b04643e586cc907dc21851709902"},
      {16, "03516ba78f413beb223aa5d4d2df6711"},
      {240, "3cfd6cb58ee0fdde640176ad0000044d"},
      {256, "48532b21fb6079c9114c0ffd9c04a1ad"},
      {1008, "a64f70af88ae56b6f87581c0e23e6b08"},
      {1024, "f449031de312814ec6f319291f4a0516"},
      {4080, "1f135ed14ce60a91369d2322bef25e3c"},
      {4096, "08b6be45124a43e2eb77953f84dc8553"}}},
    {"0102030405060708090a0b0c0d0e0f10",
     {{0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {16, "5248c4959014126a6e8a84f11d1a9e1c"},
      {240, "065902e4b620f6cc36c8589f66432f2b"},
      {256, "d39d566bc6bce3010768151549f3873f"},
      {1008, "e7a72574f8782ae26aabcf9ebcd66065"},
      {1024, "bdf0324e6083dcc6d3cedd3ca8c53c16"},
      {4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
      {4096, "a36a4c301ae8ac13610ccbc12256cacc"}}},
};

TEST(RC4Test, KeystreamMatchesRFC6229) {
    for (const KeystreamCase& c : kRFC6229) {
        const std::vector<std::uint8_t> key = fromHex(c.key);
        std::vector<std::uint8_t> stream(4112, 0);
        RC4(key).apply(stream);
        for (const auto& [offset, expected] : c.blocks) {
            const std::vector<std::uint8_t> block(stream.begin() + static_cast<std::ptrdiff_t>(offset),
                                                  stream.begin() + static_cast<std::ptrdiff_t>(offset + 16));
            EXPECT_EQ(block, fromHex(expected)) << "key " << c.key << " at offset " << offset;
            // The stream continues where it stopped, after a jump as after bytes applied.
            RC4 skipping(key);
            skipping.discard(offset);
            std::vector<std::uint8_t> alone(16, 0);
            skipping.apply(alone);
            EXPECT_EQ(alone, block) << "key " << c.key << " at offset " << offset;
        }
    }
}

TEST(RC4Test, ClassicTextVectors) {
    struct Case {
        const char* key;
        const char* plaintext;
        const char* ciphertext;
    };
    const Case cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> data = bytesOf(c.plaintext);
        RC4(bytesOf(c.key)).apply(data);
        EXPECT_EQ(data, fromHex(c.ciphertext)) << c.key;
        RC4(bytesOf(c.key)).apply(data);
        EXPECT_EQ(data, bytesOf(c.plaintext)) << c.key;
    }
}

TEST(KeyedPropertyListTest, EmptyBytesGiveNothing) {
    EXPECT_FALSE(keyedDataForData({}, true, KeyedPropertyListKey{}));
    EXPECT_FALSE(keyedDataForData({}, false, KeyedPropertyListKey{}));
}

// A keyed file is the binary form enciphered, of the same length; only the same key reads it.
TEST(KeyedPropertyListTest, OnlyTheSameKeyGivesTheValuesBack) {
    PlistDictionary values;
    values.setObject(PlistValue::string("Orvendal"), "Name");
    values.setObject(PlistValue::integer(3), "Count");
    const auto binary = TRVPropertyListSerialization::dataWithPropertyList(PlistValue::dictionary(values),
                                                                           TRVPropertyListFormat::Binary);
    ASSERT_TRUE(binary);
    KeyedPropertyListKey key{};
    for (std::size_t n = 0; n < key.size(); ++n)
        key[n] = static_cast<std::uint8_t>(0xA0 + n);
    const auto keyed = keyedDataForData(*binary, true, key);
    ASSERT_TRUE(keyed);
    EXPECT_EQ(keyed->size(), binary->size());
    EXPECT_NE(*keyed, *binary);
    EXPECT_FALSE(TRVPropertyListSerialization::propertyListWithData(*keyed));

    const auto plain = keyedDataForData(*keyed, false, key);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, *binary);

    KeyedPropertyListKey other = key;
    other[15] ^= 1;
    const auto wrong = keyedDataForData(*keyed, false, other);
    ASSERT_TRUE(wrong);
    TRVError error;
    EXPECT_FALSE(TRVPropertyListSerialization::propertyListWithData(*wrong, nullptr, &error));
}

}  // namespace
