#include "cli/Orvendalctl.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "cli/OrvendalctlSupport.h"
#include "model/KeyedPropertyList.h"
#include "model/PlistDictionary.h"
#include "model/PlistLimits.h"
#include "model/PlistText.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListParser.h"
#include "model/TRVPropertyListSerialization.h"
#include "model/UnicodeText.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"

namespace orv {

namespace ctl {

constexpr const char* kUsage =
    "usage: orvendalctl [--home DIR] [--system-root DIR] [--host-id ID] COMMAND ...\n"
    "\n"
    "  convert xml|binary|keyed FILE [-o OUT] [--key HEX32]\n"
    "           read FILE in any form (XML, binary, OpenStep) and write its value in the\n"
    "           given form to OUT, or to standard output; FILE may be - for standard input.\n"
    "           --key gives a 16-byte key as 32 hexadecimal digits. With xml or binary,\n"
    "           FILE is a keyed property list (.trvepl) that the key deciphers; keyed\n"
    "           writes one: the binary form enciphered with the key\n"
    "  lint [--strict] FILE...\n"
    "           check that each FILE is a readable property list; what the reading passed\n"
    "           over is printed as a warning, and with --strict a warning fails the check\n"
    "\n"
    "  domains [--long]\n"
    "           list the preference domains of all three scopes (--long: DOMAIN<TAB>APPLICATION)\n"
    "  info DOMAIN\n"
    "           print USER<TAB>HOST<TAB>COUNT<TAB>MODIFIED<TAB>FILE for each of the domain's files\n"
    "  find TEXT [--keys | --values] [--case-sensitive] [--prefix]\n"
    "           find TEXT in the top-level keys and values of every domain the domain list\n"
    "           shows; print DOMAIN<TAB>KEY<TAB>VALUE<TAB>FILE per hit (VALUE in one line;\n"
    "           numbers as %g with the decimal point of LC_NUMERIC, C when it is not set)\n"
    "           and the count on standard error; exit 1 when nothing was found\n"
    "  groups   list the domains of the application group containers (GROUP<TAB>DOMAIN)\n"
    "  path DOMAIN [--scope S] [--container C | --group G]\n"
    "           print the file that holds DOMAIN\n"
    "  which PATH\n"
    "           print DOMAIN<TAB>ANYUSER<TAB>ANYHOST<TAB>CONTAINER for a preference file\n"
    "  read DOMAIN [KEY] [--scope S]\n"
    "           print the domain's values, or one key's value, as an XML property list\n"
    "  write DOMAIN KEY VALUE|--value-file FILE [--scope S] [--force]\n"
    "        [--type string|integer|real|boolean|date|data|xml]\n"
    "           set a value and save the file (FILE - is standard input)\n"
    "  delete DOMAIN KEY [--scope S] [--force]\n"
    "           remove a key and save the file\n"
    "  delete DOMAIN [--force]\n"
    "           (one argument) delete the whole domain: the values of all three scopes\n"
    "  search-path DOMAIN\n"
    "           print TYPE<TAB>DESCRIPTION<TAB>FILE<TAB>COUNT per source, in search-path order\n"
    "  read-effective DOMAIN [KEY] [--sources]\n"
    "           print the effective values (or one key's) as XML; with --sources print\n"
    "           KEY<TAB>SOURCE per key instead\n"
    "  watch [--count N] [--timeout SEC]\n"
    "           print KIND<TAB>DOMAIN<TAB>CONTAINER<TAB>ANYUSER<TAB>ANYHOST<TAB>PATH per change\n"
    "\n"
    "  Scopes: host (this user, this computer), user (this user, any computer; the default),\n"
    "  system (all users). Without --home and --system-root (or ORVENDAL_HOME,\n"
    "  ORVENDAL_SYSTEM_ROOT, ORVENDAL_HOST_ID) the tree is $XDG_DATA_HOME/orvendal.\n"
    "  --host-id ID names the computer whose ByHost files are this computer's: its hardware\n"
    "  UUID, or the 12-digit network address older systems name them with (any case).\n"
    "  A file that may not be written is written with administrator rights (pkexec).\n"
    "  A preference file that exists but cannot be read is never replaced or deleted\n"
    "  unless --force is given.\n";

void print(std::FILE* f, std::string_view text) { std::fwrite(text.data(), 1, text.size(), f); }

bool readInput(const std::string& name, std::string& bytes, std::string& message) {
    if (name == "-") {
        bytes.clear();
        char buffer[1 << 16];
        for (;;) {
            ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                message = std::strerror(errno);
                return false;
            }
            if (n == 0)
                return true;
            if (bytes.size() + static_cast<std::size_t>(n) > kPropertyListReadCap) {
                message = tooLargeReason(kPropertyListReadCap);
                return false;
            }
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // A pipe or device the user names is read too, within the same cap.
    auto r = readWholeFile(name, bytes, kPropertyListReadCap, ReadKind::AnyFile);
    if (!r) {
        message = r.reason;
        return false;
    }
    return true;
}

int usageError(std::FILE* err, std::string_view problem) {
    print(err, "orvendalctl: ");
    print(err, problem);
    print(err, "\n");
    print(err, kUsage);
    return 2;
}

int failure(std::FILE* err, std::string_view message) {
    print(err, "orvendalctl: ");
    print(err, message);
    print(err, "\n");
    return 1;
}

std::string lineSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20 || u == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else
            out += c;
    }
    return out;
}

void warnOfStringsChangedByXML(std::FILE* err, std::string_view prefix, const PlistValue& value,
                               std::string_view root) {
    std::string text;
    for (const auto& changed : TRVPropertyListParser::stringsChangedByXML(value, root)) {
        text.append(prefix);
        text.append(changed.isKey ? "the key at " : "the string at ");
        text.append(changed.keyPath);
        text.append(" holds characters XML cannot carry; they were left out\n");
    }
    print(err, text);
}

}  // namespace ctl

namespace {

using ctl::print;
using ctl::readInput;
using ctl::usageError;

const char* formatName(TRVPropertyListFormat f) {
    switch (f) {
    case TRVPropertyListFormat::XML: return "xml";
    case TRVPropertyListFormat::Binary: return "binary";
    case TRVPropertyListFormat::OpenStep: return "openstep";
    }
    return "unknown";
}

// Where a value stands that the target form cannot hold, as a key path ("root.key[3]").
std::optional<std::string> findUnwritable(const PlistValue& v, TRVPropertyListFormat format, const std::string& path,
                                          int depth) {
    if (depth > kMaxPlistNestingDepth)
        return path + " (nested deeper than " + std::to_string(kMaxPlistNestingDepth) + " levels)";
    switch (v.kind()) {
    case PlistValue::Kind::None: return path + " (no value)";
    case PlistValue::Kind::Uid:
        if (format == TRVPropertyListFormat::XML)
            return path + " (a keyed-archive reference, UID " + std::to_string(v.uidValue()) + ")";
        return std::nullopt;
    case PlistValue::Kind::Date:
        if (format == TRVPropertyListFormat::XML && !formatPlistDate(v.dateValue()))
            return path + " (a date outside the years 0 to 9999)";
        return std::nullopt;
    case PlistValue::Kind::Array: {
        const auto& items = *v.arrayValue();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (auto p = findUnwritable(items[i], format, path + "[" + std::to_string(i) + "]", depth + 1))
                return p;
        return std::nullopt;
    }
    case PlistValue::Kind::Dictionary:
        for (const auto& [key, item] : *v.dictionaryValue())
            if (auto p = findUnwritable(item, format, path + "." + key, depth + 1))
                return p;
        return std::nullopt;
    case PlistValue::Kind::SortedDictionary: {
        const auto& sd = *v.sortedDictionaryValue();
        for (const auto& key : sd.keys())
            if (const PlistValue* item = sd.objectForKey(key))
                if (auto p = findUnwritable(*item, format, path + "." + key, depth + 1))
                    return p;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

// Keeps a value until the process ends (see leaveToExit).
void keepUntilExit(PlistValue&& value) {
    static auto* kept = new std::vector<PlistValue>();
    kept->push_back(std::move(value));
}

// Reads FILE through the front end, deciphering it first when a key is given; on failure prints
// "FILE: MESSAGE" and gives none. What the reading passed over goes to warnings.
std::optional<PlistValue> load(const std::string& name, TRVPropertyListFormat* format, std::FILE* err,
                               std::vector<std::string>& warnings,
                               const std::optional<KeyedPropertyListKey>& key = std::nullopt) {
    std::string bytes, message;
    if (!readInput(name, bytes, message)) {
        print(err, name + ": " + message + "\n");
        return std::nullopt;
    }
    // An empty file stays empty, and the reader says what is wrong with it.
    if (key)
        bytes = keyedDataForData(bytes, false, *key).value_or(std::string());
    TRVError error;
    auto value = TRVPropertyListSerialization::propertyListWithData(bytes, format, &error, &warnings);
    if (!value) {
        print(err, name + ": " + error.description() + "\n");
        return std::nullopt;
    }
    return value;
}

void printWarnings(std::FILE* err, const std::string& name, const std::vector<std::string>& warnings) {
    std::string text;
    for (const std::string& w : warnings)
        text += name + ": warning: " + w + "\n";
    print(err, text);
}

// The key of --key: exactly 32 hexadecimal digits, in either case.
std::optional<KeyedPropertyListKey> keyFromHex(std::string_view text, std::string& problem) {
    KeyedPropertyListKey key{};
    if (text.size() != 2 * key.size()) {
        problem = "--key needs 32 hexadecimal digits (16 bytes), not " + std::to_string(text.size()) + " characters";
        return std::nullopt;
    }
    for (std::size_t n = 0; n < text.size(); ++n) {
        if (hexDigitValue(text[n]) < 0) {
            problem = "--key: '" + ctl::lineSafe(text.substr(n, 1)) + "' at position " + std::to_string(n + 1) +
                      " is not a hexadecimal digit";
            return std::nullopt;
        }
    }
    for (std::size_t n = 0; n < key.size(); ++n)
        key[n] = static_cast<std::uint8_t>(hexDigitValue(text[2 * n]) << 4 | hexDigitValue(text[2 * n + 1]));
    return key;
}

int convert(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool leaveToExit) {
    std::optional<TRVPropertyListFormat> target;
    bool keyedOutput = false;
    std::optional<std::string> input, output;
    std::optional<KeyedPropertyListKey> key;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o") {
            if (i + 1 >= args.size())
                return usageError(err, "-o needs a file name");
            if (output)
                return usageError(err, "-o given twice");
            output = args[++i];
        } else if (a == "--key") {
            if (i + 1 >= args.size())
                return usageError(err, "--key needs a value");
            if (key)
                return usageError(err, "--key given twice");
            std::string problem;
            key = keyFromHex(args[++i], problem);
            if (!key)
                return usageError(err, problem);
        } else if (!target) {
            if (a == "xml") {
                target = TRVPropertyListFormat::XML;
            } else if (a == "binary") {
                target = TRVPropertyListFormat::Binary;
            } else if (a == "keyed") {
                target = TRVPropertyListFormat::Binary;
                keyedOutput = true;
            } else {
                return usageError(err, "unknown form '" + a + "' (expected xml, binary or keyed)");
            }
        } else if (!input) {
            input = a;
        } else {
            return usageError(err, "convert takes one FILE");
        }
    }
    if (!target)
        return usageError(err, "convert needs a form: xml, binary or keyed");
    if (!input)
        return usageError(err, "convert needs a FILE");
    if (keyedOutput && !key)
        return usageError(err, "keyed needs the key: --key HEX32");

    // Each conversion has one keyed side: the output when it is keyed, else the input.
    std::vector<std::string> warnings;
    auto value = load(*input, nullptr, err, warnings, keyedOutput ? std::nullopt : key);
    if (!value)
        return 1;
    printWarnings(err, *input, warnings);
    TRVError error;
    bool leftOut = false;
    auto bytes = TRVPropertyListSerialization::dataWithPropertyList(*value, *target, &error, &leftOut);
    if (bytes && keyedOutput)
        bytes = keyedDataForData(*bytes, true, *key);
    if (!bytes) {
        std::string why = error.description();
        if (auto where = findUnwritable(*value, *target, "root", 0))
            why = std::string("cannot be written as ") + formatName(*target) + ": the value at " + *where +
                  " has no representation in that form";
        print(err, *input + ": " + why + "\n");
        return 1;
    }
    // The XML form keeps its rule; the user learns which strings it shortened.
    if (leftOut)
        ctl::warnOfStringsChangedByXML(err, *input + ": warning: ", *value);
    if (leaveToExit)
        keepUntilExit(std::move(*value));
    if (output) {
        auto w = writeFileAtomically(*output, *bytes);
        if (!w) {
            print(err, w.message + "\n");
            return 1;
        }
        return 0;
    }
    if (std::fwrite(bytes->data(), 1, bytes->size(), out) != bytes->size() || std::fflush(out) != 0) {
        print(err, std::string("orvendalctl: cannot write to standard output: ") + std::strerror(errno) + "\n");
        return 1;
    }
    return 0;
}

int lint(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    bool strict = false;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--strict")
            strict = true;
        else
            files.push_back(args[i]);
    }
    if (files.empty())
        return usageError(err, "lint needs at least one FILE");
    int status = 0;
    for (const std::string& file : files) {
        TRVPropertyListFormat format = TRVPropertyListFormat::XML;
        std::vector<std::string> warnings;
        if (load(file, &format, err, warnings)) {
            print(out, file + ": OK (" + formatName(format) + ")\n");
            // On a terminal that shows both streams, a file's warnings follow its line.
            std::fflush(out);
            printWarnings(err, file, warnings);
            if (strict && !warnings.empty())
                status = 1;
        } else {
            status = 1;
        }
    }
    std::fflush(out);
    return status;
}

}  // namespace

int runOrvendalctl(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool leaveToExit) {
    // Global options stand before the command.
    ctl::GlobalOptions global;
    std::size_t first = 0;
    while (first < args.size() && args[first].size() > 2 && args[first].compare(0, 2, "--") == 0 &&
           args[first] != "--help") {
        std::string name = args[first], value;
        bool inlineValue = false;
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            inlineValue = true;
        }
        if (name != "--home" && name != "--system-root" && name != "--host-id")
            return usageError(err, "unknown option '" + name + "'");
        if (!inlineValue) {
            if (first + 1 >= args.size())
                return usageError(err, name + " needs a value");
            value = args[++first];
        }
        ++first;
        if (name == "--home") {
            if (global.home)
                return usageError(err, "--home given twice");
            global.home = value;
        } else if (name == "--system-root") {
            if (global.systemRoot)
                return usageError(err, "--system-root given twice");
            global.systemRoot = value;
        } else {
            if (global.hostIdentifier)
                return usageError(err, "--host-id given twice");
            global.hostIdentifier = value;
        }
    }
    const std::vector<std::string> commandArgs(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
    if (commandArgs.empty())
        return usageError(err, "no command given");
    const std::string& command = commandArgs[0];
    if (command == "-h" || command == "--help" || command == "help") {
        print(out, ctl::kUsage);
        return 0;
    }
    // Log lines (warnings of the readers such as the strict XML pass, the engine's messages) go
    // to standard error, where the user sees them.
    auto previous = Log::setSink([err](LogLevel, std::string_view line) {
        print(err, "orvendalctl: ");
        print(err, line);
        print(err, "\n");
    });
    int status;
    if (command == "convert")
        status = convert(commandArgs, out, err, leaveToExit);
    else if (command == "lint")
        status = lint(commandArgs, out, err);
    else if (ctl::isEngineCommand(command))
        status = ctl::runEngineCommand(global, commandArgs, out, err);
    else
        status = usageError(err, "unknown command '" + command + "'");
    Log::setSink(std::move(previous));
    return status;
}

}  // namespace orv
