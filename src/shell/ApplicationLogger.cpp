#include "shell/ApplicationLogger.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/SettingsStore.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "model/PlistDictionary.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopFolder.h"
#include "platform/NotificationCenter.h"
#include "shell/ApplicationDelegate.h"
#include "shell/TRVApplicationDelegate.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// A switch file holds a few lines; a bigger file is no switch file.
constexpr std::uint64_t kSwitchFileReadCap = 1 << 20;

std::optional<std::vector<std::string>> stringElements(const PlistValue* value) {
    if (!value || value->kind() != PlistValue::Kind::Array)
        return std::nullopt;
    std::vector<std::string> strings;
    for (const PlistValue& element : *value->arrayValue())
        if (element.kind() == PlistValue::Kind::String)
            strings.push_back(element.stringValue());
    return strings;
}

// The application's own domain read from its files, for the time before the engine exists.
std::optional<PlistValue> settingFromApplicationDomainFiles(const std::string& key) {
    const ApplicationDelegate* delegate = ApplicationDelegate::shared();
    if (!delegate || !delegate->engineConfiguration() || delegate->engineConfiguration()->tree.home.empty())
        return std::nullopt;
    TRVFileAccessUserDefaults::Configuration configuration = *delegate->engineConfiguration();
    // A reader only: no observers, no store to attach to, nobody to hear of its ending.
    NotificationCenter quiet;
    configuration.observeFolders = false;
    configuration.settings = nullptr;
    configuration.notificationCenter = &quiet;
    const std::string domain = configuration.applicationDomain;
    std::unique_ptr<TRVFileAccessUserDefaults> reader = TRVFileAccessUserDefaults::create(std::move(configuration));
    if (!reader)
        return std::nullopt;
    SettingsStore files(domain);
    files.setEngine(reader.get());
    std::optional<PlistValue> value = files.objectForKey(key);
    files.setEngine(nullptr);
    return value;
}

}  // namespace

TRVSimpleCustomerSiteLogger::Switch customerSiteLoggerSwitch(const PlistValue& value) {
    TRVSimpleCustomerSiteLogger::Switch result;
    result.isDictionary = value.isDictionary();
    if (!result.isDictionary)
        return result;
    result.subsystems = stringElements(valueForKey(value, "Subsystems"));
    result.categories = stringElements(valueForKey(value, "Categories"));
    if (const PlistValue* disable = valueForKey(value, "DisableReportFile")) {
        switch (disable->kind()) {
            case PlistValue::Kind::Boolean:
                result.disableReportFile = disable->boolValue();
                break;
            case PlistValue::Kind::Integer:
                result.disableReportFile = disable->uint64Value() != 0;
                break;
            case PlistValue::Kind::Real:
                result.disableReportFile = disable->realValue() != 0;
                break;
            default:
                break;
        }
    }
    return result;
}

std::optional<TRVSimpleCustomerSiteLogger::Switch> readCustomerSiteLoggerSwitchFile(const fs::path& file) {
    std::string bytes;
    if (!readWholeFile(file, bytes, kSwitchFileReadCap))
        return std::nullopt;
    std::vector<std::string> warnings;
    const std::optional<PlistValue> contents =
        TRVPropertyListSerialization::propertyListWithData(bytes, nullptr, nullptr, &warnings);
    if (!contents)
        return std::nullopt;
    const PlistValue* value = valueForKey(*contents, kSCSLEnableKey);
    if (!value)
        return std::nullopt;
    return customerSiteLoggerSwitch(*value);
}

std::optional<TRVSimpleCustomerSiteLogger::Switch> customerSiteLoggerApplicationSetting() {
    SettingsStore& store = SettingsStore::standardUserDefaults();
    std::optional<PlistValue> value = store.objectForKey(kSCSLEnableKey);
    if (!value && !store.engine())
        value = settingFromApplicationDomainFiles(kSCSLEnableKey);
    if (!value)
        return std::nullopt;
    return customerSiteLoggerSwitch(*value);
}

TRVSimpleCustomerSiteLogger::Configuration applicationLoggerConfiguration() {
    TRVSimpleCustomerSiteLogger::Configuration configuration;
    configuration.desktopFolder = [] { return desktopFolderPath(); };
    configuration.bundleIdentifier = kApplicationBundleIdentifier;
    configuration.readSwitchFile = readCustomerSiteLoggerSwitchFile;
    configuration.applicationSetting = customerSiteLoggerApplicationSetting;
    // Asked when the report is made, after launching has named the application.
    configuration.applicationName = [] {
        const TRVApplicationDelegate* delegate = TRVApplicationDelegate::shared();
        return delegate ? delegate->applicationName().toStdString() : std::string("TRV Generic Application");
    };
    configuration.isRunningInSandbox = [] {
        const TRVApplicationDelegate* delegate = TRVApplicationDelegate::shared();
        return delegate ? delegate->isRunningInSandbox() : TRVEnvironment::shared().isRunningInSandbox();
    };
    configuration.notificationCenter = &NotificationCenter::defaultCenter();
    return configuration;
}

TRVSimpleCustomerSiteLogger& applicationLogger() {
    TRVSimpleCustomerSiteLogger::setSharedConfiguration(applicationLoggerConfiguration());
    return TRVSimpleCustomerSiteLogger::sharedLogger();
}

}  // namespace orv
