#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "model/PlistDictionary.h"
#include "model/TRVMutableSortedDictionary.h"
#include "shell/SoftwareUpdateInfo.h"

namespace orv {
namespace {

PlistValue urls(std::vector<PlistDictionary::Entry> entries) {
    return PlistValue::dictionary(PlistDictionary(std::move(entries)));
}

PlistDictionary validDescription() {
    PlistDictionary d;
    d.setObject(PlistValue::string("312"), kTRVBuildNumberKey);
    d.setObject(PlistValue::string("10E0"), kTRVMinimumOSVersionKey);
    d.setObject(PlistValue::integer(4711), kTRVProductCodeKey);
    d.setObject(PlistValue::string("Orvendal"), kTRVProductNameKey);
    d.setObject(urls({{"en", PlistValue::string("https://veltran.example/orvendal")},
                      {"de", PlistValue::string("https://veltran.example/de/orvendal")}}),
                kTRVProductURLsKey);
    d.setObject(PlistValue::date(770428800), kTRVReleaseDateKey);  // 2025-06-01
    d.setObject(PlistValue::string("5.2"), kTRVVersionNumberKey);
    return d;
}

TEST(SoftwareUpdateInfo, EachFieldIsCheckedInOrderWithItsMessage) {
    const std::string prefix = "received invalid update info: ";
    struct Case {
        const char* what;
        std::function<void(PlistDictionary&)> change;
        std::string problem;
    };
    const Case cases[] = {
        {"no build", [](auto& d) { d.removeObjectForKey(kTRVBuildNumberKey); }, "build number error"},
        {"empty build", [](auto& d) { d.setObject(PlistValue::string(""), kTRVBuildNumberKey); }, "build number error"},
        {"numeric build", [](auto& d) { d.setObject(PlistValue::integer(312), kTRVBuildNumberKey); },
         "build number error"},
        {"no OS", [](auto& d) { d.removeObjectForKey(kTRVMinimumOSVersionKey); }, "OS version error"},
        {"empty OS", [](auto& d) { d.setObject(PlistValue::string(""), kTRVMinimumOSVersionKey); }, "OS version error"},
        {"code as text", [](auto& d) { d.setObject(PlistValue::string("4711"), kTRVProductCodeKey); },
         "product SKU error"},
        {"code as boolean", [](auto& d) { d.setObject(PlistValue::boolean(true), kTRVProductCodeKey); },
         "product SKU error"},
        {"no name", [](auto& d) { d.removeObjectForKey(kTRVProductNameKey); }, "product name error"},
        {"URLs as array", [](auto& d) { d.setObject(PlistValue::array(), kTRVProductURLsKey); }, "product URL error"},
        {"no URLs", [](auto& d) { d.removeObjectForKey(kTRVProductURLsKey); }, "product URL error"},
        {"empty language",
         [](auto& d) {
             d.setObject(urls({{"en", PlistValue::integer(1)}, {"", PlistValue::string("https://x")}}),
                         kTRVProductURLsKey);
         },
         "localization key error"},  // every key is looked at before any address
        {"empty address",
         [](auto& d) {
             d.setObject(urls({{"en", PlistValue::string("https://x")}, {"de", PlistValue::string("")}}),
                         kTRVProductURLsKey);
         },
         "error in URL for language 'de'"},
        {"numeric address",
         [](auto& d) {
             d.setObject(urls({{"fr", PlistValue::real(1)}}), kTRVProductURLsKey);
         },
         "error in URL for language 'fr'"},
        {"no date", [](auto& d) { d.removeObjectForKey(kTRVReleaseDateKey); }, "release date error"},
        {"date as text", [](auto& d) { d.setObject(PlistValue::string("2025-06-01"), kTRVReleaseDateKey); },
         "release date error"},
        {"no version", [](auto& d) { d.removeObjectForKey(kTRVVersionNumberKey); }, "version specificier error"},
        {"numeric version", [](auto& d) { d.setObject(PlistValue::real(5.2), kTRVVersionNumberKey); },
         "version specificier error"},
        {"two faults",
         [](auto& d) {
             d.removeObjectForKey(kTRVVersionNumberKey);
             d.removeObjectForKey(kTRVProductNameKey);
         },
         "product name error"},
    };
    for (const Case& c : cases) {
        PlistDictionary d = validDescription();
        c.change(d);
        EXPECT_EQ(SoftwareUpdateInfo::problemOfUpdateInfo(PlistValue::dictionary(d)), prefix + c.problem) << c.what;
    }
    EXPECT_EQ(SoftwareUpdateInfo::problemOfUpdateInfo(PlistValue::dictionary(validDescription())), std::nullopt);
    EXPECT_EQ(SoftwareUpdateInfo::problemOfUpdateInfo(PlistValue::string("x")), prefix + "build number error");

    // A real product code passes, and an ordered dictionary is read like a plain one.
    PlistDictionary real = validDescription();
    real.setObject(PlistValue::real(4711.9), kTRVProductCodeKey);
    auto sorted = TRVMutableSortedDictionary::initWithDictionary(real);
    EXPECT_EQ(SoftwareUpdateInfo::problemOfUpdateInfo(PlistValue::sortedDictionary(sorted)), std::nullopt);
    EXPECT_EQ(SoftwareUpdateInfo(PlistValue::sortedDictionary(sorted)).productCode(), 4711);
}

TEST(SoftwareUpdateInfo, Readers) {
    const SoftwareUpdateInfo info(PlistValue::dictionary(validDescription()));
    EXPECT_EQ(info.buildNumber(), "312");
    EXPECT_EQ(info.productName(), "Orvendal");
    EXPECT_EQ(info.versionNumber(), "5.2");
    EXPECT_EQ(info.releaseDate(), 770428800.0);
    EXPECT_EQ(info.productCode(), 4711);
    EXPECT_EQ(info.minimumOSVersionCode(), 0x10E0u);

    const SoftwareUpdateInfo none;
    EXPECT_EQ(none.buildNumber(), std::nullopt);
    EXPECT_EQ(none.releaseDate(), std::nullopt);
    EXPECT_EQ(none.productCode(), 0);
    EXPECT_EQ(none.minimumOSVersionCode(), 0u);
    EXPECT_EQ(none.localizedProductURL({"en"}), std::nullopt);
}

TEST(SoftwareUpdateInfo, NumbersReadFromText) {
    const std::pair<const char*, double> decimals[] = {
        {"5.10", 5.1},
        {"5.9", 5.9},
        {"5.1.2", 5.1},
        {" 6", 6},
        {"+2.5x", 2.5},
        {"-1.5", -1.5},
        {"", 0},
        {"abc", 0},
        {"inf", 0},
        {"nan", 0},
        {".5", 0.5},
        {"1e3", 1000},
        {"1e999", std::numeric_limits<double>::infinity()},
        {"1e-999", 0},
    };
    for (const auto& [text, value] : decimals)
        EXPECT_EQ(decimalNumberFromText(text), value) << text;

    const std::pair<const char*, std::uint64_t> hexadecimals[] = {
        {"10E0", 0x10E0},   {"10e6", 0x10E6}, {"0x1300", 0x1300},
        {" 10F7 ", 0x10F7}, {"10G", 0x10},    {"", 0},
        {"zz", 0},          {"0x", 0},        {"FFFFFFFFFFFFFFFFF", UINT64_MAX},
    };
    for (const auto& [text, value] : hexadecimals)
        EXPECT_EQ(hexadecimalNumberFromText(text), value) << text;
}

TEST(SoftwareUpdateInfo, RelevanceComparesVersionsAsDecimalNumbersOnASystemRecentEnough) {
    struct Case {
        const char* version;
        const char* minimumOS;
        double app;
        std::int64_t system;
        bool relevant;
    };
    const Case cases[] = {
        {"5.2", "10E0", 5.1, 0x10F7, true},   {"5.2", "10E0", 5.1, 0x10E0, true},
        {"5.2", "1100", 5.1, 0x10F7, false},   // needs a newer system
        {"5.10", "10E0", 5.9, 0x10F7, false},  // 5.1 is older than 5.9
        {"5.91", "10E0", 5.9, 0x10F7, true},  {"5.1.2", "10E0", 5.1, 0x10F7, false},
        {"5.1", "10E0", 5.1, 0x10F7, false},  {"6", "FFFFFFFFFFFFFFFFFF", 5.1, INT64_MAX, false},
        {"6", "10E0", 5.1, -1, false},
    };
    for (const Case& c : cases) {
        PlistDictionary d = validDescription();
        d.setObject(PlistValue::string(c.version), kTRVVersionNumberKey);
        d.setObject(PlistValue::string(c.minimumOS), kTRVMinimumOSVersionKey);
        EXPECT_EQ(SoftwareUpdateInfo(PlistValue::dictionary(d)).isRelevantUpdate(c.app, c.system), c.relevant)
            << c.version << " on " << c.minimumOS;
    }
}

TEST(SoftwareUpdateInfo, LanguageOfTheReleaseNotes) {
    const std::pair<const char*, const char*> cases[] = {
        {"de-CH", "de"}, {"fr-FR", "fr"}, {"ja", "en"}, {"en", "en"},         {"de", "de"},
        {"", "en"},      {"en-GB", "en"}, {"fr", "en"}, {"zh-Hans-CN", "zh"}, {"-CH", "en"},
    };
    for (const auto& [code, language] : cases)
        EXPECT_EQ(bestSupportedLanguageCodeForLanguageCode(code), language) << code;
}

TEST(SoftwareUpdateInfo, WebPageInThePreferredLanguage) {
    using Languages = std::vector<std::string>;
    struct Case {
        Languages available;
        Languages preferred;
        std::optional<std::string> pick;
    };
    const Case cases[] = {
        {{"en", "de"}, {"de-CH", "en"}, "de"},
        {{"en", "de"}, {"fr-FR", "de"}, "de"},
        {{"en", "de_AT"}, {"de"}, "de_AT"},
        {{"de", "de-CH"}, {"de-CH"}, "de-CH"},
        {{"DE", "en"}, {"de"}, "DE"},
        {{"de", "en"}, {"ja"}, "en"},  // nothing suits: English
        {{"fr", "de"}, {"ja"}, "fr"},  // nor English: the first
        {{}, {"en"}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preferredLocalization(c.available, c.preferred), c.pick) << c.preferred.front();

    const SoftwareUpdateInfo info(PlistValue::dictionary(validDescription()));
    EXPECT_EQ(info.localizedProductURL({"de-DE", "en"}), "https://veltran.example/de/orvendal");
    EXPECT_EQ(info.localizedProductURL({"ja"}), "https://veltran.example/orvendal");
}

}  // namespace
}  // namespace orv
