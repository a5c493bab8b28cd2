#pragma once
// The diagnostic report logger as the application uses it: its switch data read from the switch
// file on the desktop and from the application's settings ("SCSLEnable"), the report named after
// the application and put where the application may write.

#include <filesystem>
#include <optional>

#include "model/PlistValue.h"
#include "platform/TRVSimpleCustomerSiteLogger.h"

namespace orv {

// "SCSLEnable" as the logger takes it: the string elements of "Subsystems" and "Categories" when
// they are arrays, "DisableReportFile" when it is a number (a boolean included).
TRVSimpleCustomerSiteLogger::Switch customerSiteLoggerSwitch(const PlistValue& value);

// "SCSLEnable" of a switch file; none when the file is missing, unreadable, no property list, not
// a dictionary or without the key.
std::optional<TRVSimpleCustomerSiteLogger::Switch> readCustomerSiteLoggerSwitchFile(const std::filesystem::path& file);

// "SCSLEnable" of the application's settings: the command line's, else the application's own
// preference domain. The logger starts before the preference engine does, so until the engine
// exists the domain's files are read from the tree the engine will use.
std::optional<TRVSimpleCustomerSiteLogger::Switch> customerSiteLoggerApplicationSetting();

// The hooks of the running application: the XDG desktop folder, the two sources above, the
// application delegate's name and sandbox test, the default notification centre.
TRVSimpleCustomerSiteLogger::Configuration applicationLoggerConfiguration();

// The shared logger, made with the application's hooks unless it is made already.
TRVSimpleCustomerSiteLogger& applicationLogger();

}  // namespace orv
