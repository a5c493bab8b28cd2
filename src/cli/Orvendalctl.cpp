#include "cli/Orvendalctl.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "model/PlistDictionary.h"
#include "model/PlistLimits.h"
#include "model/PlistText.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"

namespace orv {

namespace {

constexpr const char* kUsage =
    "usage: orvendalctl convert xml|binary FILE [-o OUT]\n"
    "       orvendalctl lint FILE...\n"
    "\n"
    "  convert  read FILE in any form (XML, binary, OpenStep) and write its value in the\n"
    "           given form to OUT, or to standard output; FILE may be - for standard input\n"
    "  lint     check that each FILE is a readable property list\n";

void print(std::FILE* f, std::string_view text) { std::fwrite(text.data(), 1, text.size(), f); }

int usageError(std::FILE* err, std::string_view problem) {
    print(err, "orvendalctl: ");
    print(err, problem);
    print(err, "\n");
    print(err, kUsage);
    return 2;
}

const char* formatName(TRVPropertyListFormat f) {
    switch (f) {
    case TRVPropertyListFormat::XML: return "xml";
    case TRVPropertyListFormat::Binary: return "binary";
    case TRVPropertyListFormat::OpenStep: return "openstep";
    }
    return "unknown";
}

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
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }
    auto r = readWholeFile(name, bytes);
    if (!r) {
        message = std::strerror(r.errnoValue);
        return false;
    }
    return true;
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
            return path + " (a date outside the years 1 to 9999)";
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

// Reads FILE through the front end; on failure prints "FILE: MESSAGE" and gives none.
std::optional<PlistValue> load(const std::string& name, TRVPropertyListFormat* format, std::FILE* err) {
    std::string bytes, message;
    if (!readInput(name, bytes, message)) {
        print(err, name + ": " + message + "\n");
        return std::nullopt;
    }
    TRVError error;
    auto value = TRVPropertyListSerialization::propertyListWithData(bytes, format, &error);
    if (!value) {
        print(err, name + ": " + error.description() + "\n");
        return std::nullopt;
    }
    return value;
}

int convert(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool leaveToExit) {
    std::optional<TRVPropertyListFormat> target;
    std::optional<std::string> input, output;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o") {
            if (i + 1 >= args.size())
                return usageError(err, "-o needs a file name");
            if (output)
                return usageError(err, "-o given twice");
            output = args[++i];
        } else if (!target) {
            if (a == "xml")
                target = TRVPropertyListFormat::XML;
            else if (a == "binary")
                target = TRVPropertyListFormat::Binary;
            else
                return usageError(err, "unknown form '" + a + "' (expected xml or binary)");
        } else if (!input) {
            input = a;
        } else {
            return usageError(err, "convert takes one FILE");
        }
    }
    if (!target)
        return usageError(err, "convert needs a form: xml or binary");
    if (!input)
        return usageError(err, "convert needs a FILE");

    auto value = load(*input, nullptr, err);
    if (!value)
        return 1;
    TRVError error;
    auto bytes = TRVPropertyListSerialization::dataWithPropertyList(*value, *target, &error);
    if (!bytes) {
        std::string why = error.description();
        if (auto where = findUnwritable(*value, *target, "root", 0))
            why = std::string("cannot be written as ") + formatName(*target) + ": the value at " + *where +
                  " has no representation in that form";
        print(err, *input + ": " + why + "\n");
        return 1;
    }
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
    if (args.size() < 2)
        return usageError(err, "lint needs at least one FILE");
    int status = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        TRVPropertyListFormat format = TRVPropertyListFormat::XML;
        if (load(args[i], &format, err)) {
            print(out, args[i] + ": OK (" + formatName(format) + ")\n");
        } else {
            status = 1;
        }
    }
    std::fflush(out);
    return status;
}

}  // namespace

int runOrvendalctl(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool leaveToExit) {
    if (args.empty())
        return usageError(err, "no command given");
    const std::string& command = args[0];
    if (command == "-h" || command == "--help" || command == "help") {
        print(out, kUsage);
        return 0;
    }
    // Warnings of the readers (such as the strict XML pass) go to standard error, where the user sees them.
    auto previous = Log::setSink([err](LogLevel, std::string_view line) {
        print(err, "orvendalctl: ");
        print(err, line);
        print(err, "\n");
    });
    int status;
    if (command == "convert")
        status = convert(args, out, err, leaveToExit);
    else if (command == "lint")
        status = lint(args, out, err);
    else
        status = usageError(err, "unknown command '" + command + "'");
    Log::setSink(std::move(previous));
    return status;
}

}  // namespace orv
