#pragma once
// What the commands of orvendalctl share: output, usage errors and the global options.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TRVFileAccessUserDefaults.h"
#include "model/PlistValue.h"

namespace orv::ctl {

void print(std::FILE* f, std::string_view text);
// Prints the problem and the usage text to err; gives 2.
int usageError(std::FILE* err, std::string_view problem);
// "orvendalctl: MESSAGE" on err; gives 1.
int failure(std::FILE* err, std::string_view message);
// The bytes of a file the user named, or of standard input for "-"; false with the reason.
bool readInput(const std::string& name, std::string& bytes, std::string& message);
// The text as one line of output: newline, tab, other control characters and the backslash
// are written as escapes (\n, \t, \xHH, \\), so that each item stays on its own line.
std::string lineSafe(std::string_view text);
// For each string or key of the value that its XML form shortened, "PREFIXthe string at PATH
// holds characters XML cannot carry; they were left out" on err (key paths start at root).
void warnOfStringsChangedByXML(std::FILE* err, std::string_view prefix, const PlistValue& value,
                               std::string_view root = "root");

struct GlobalOptions {
    std::optional<std::filesystem::path> home, systemRoot;
    std::optional<std::string> hostIdentifier;
};

// The engine's commands; args[0] is the command.
bool isEngineCommand(const std::string& command);
int runEngineCommand(const GlobalOptions& global, const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// Changes the configuration of every engine the commands make (tests inject failures and
// stand-in writers through it); returns the previous hook. Empty: none.
using EngineConfigurationHook = std::function<void(TRVFileAccessUserDefaults::Configuration&)>;
EngineConfigurationHook setEngineConfigurationHook(EngineConfigurationHook hook);

}  // namespace orv::ctl
