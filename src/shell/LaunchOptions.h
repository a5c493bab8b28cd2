#pragma once
// The command line of the desktop application:
//   orvendal [--home DIR] [--system-root DIR] [--host-id ID] [-Setting VALUE...] [FILE...]
// (Qt's own options are taken out before; the settings store reads the -Setting pairs.) "--"
// ends the options.

#include <QCoreApplication>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/PreferenceTree.h"

namespace orv {

struct LaunchOptions {
    Q_DECLARE_TR_FUNCTIONS(LaunchOptions)

public:
    PreferenceTree::Options tree;
    std::vector<std::filesystem::path> files;
    bool help = false;

    // None with a message for a usage error. Files are made absolute.
    static std::optional<LaunchOptions> parse(const QStringList& arguments, QString* message);
    static QString usage();
};

}  // namespace orv
