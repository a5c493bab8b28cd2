// The engine's commands of orvendalctl: listing domains, naming their files, reading, writing
// and watching their values, the search path and deleting whole domains.

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <system_error>

#include "cli/OrvendalctlSupport.h"
#include "engine/PreferenceDomain.h"
#include "engine/PreferenceFind.h"
#include "engine/PreferenceFileDescription.h"
#include "engine/PreferenceTree.h"
#include "engine/SettingsStore.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "engine/TRVWorkspace.h"
#include "model/PlistDictionary.h"
#include "model/PlistText.h"
#include "model/TRVDataFormatter.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/HostIdentifier.h"
#include "platform/NotificationCenter.h"
#include "platform/RecursiveFolderWatcher.h"
#include "platform/TextCompare.h"

namespace orv::ctl {

namespace fs = std::filesystem;

namespace {

// --- the command line of one command ---

struct CommandOptions {
    // Each name is matched against the whole text before any "=", so "--scope=user" and "--scope
    // user" both match "--scope".
    std::vector<std::string> names = {};  // options that take a value
    std::vector<std::string> flags = {};  // options that take none
};

// Options are keyed by their full name with the leading "--". A flag is stored with an empty
// value, so presence is tested with has and not by the value. When problem is set, parsing stopped
// at that argument, and positional and options hold only what came before it.
struct ParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    std::string problem;  // a usage error when not empty
    bool has(const std::string& name) const { return options.count(name) != 0; }
};

// Options may stand anywhere after the command; an argument that is no option of the command
// is a positional value (so "-5" is one), and "--" ends the options.
ParsedArgs parseArgs(const std::vector<std::string>& args, const CommandOptions& known) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    // Starts at 1 because args[0] is the command name; runEngineCommand dispatches on it and
    // passes the whole list here.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only the first "--" ends the options; a later "--" is kept as a positional value.
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
            continue;
        }
        // The size test makes "--" alone and single-dash words such as "-5" or "-x" positional. An
        // unknown "--name" also falls through to the positional list, where each command's
        // argument-count check rejects it.
        if (!optionsEnded && a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::string name = a, value;
            bool inlineValue = false;
            // The split is at the first "=", so "--type=a=b" gives the name "--type" and the value
            // "a=b".
            if (auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
                inlineValue = true;
            }
            // A flag written with "=value" is not taken as a flag. Unless its name also takes a
            // value, the whole argument, "=value" included, becomes positional. A repeated flag is
            // accepted silently.
            if (!inlineValue && std::find(known.flags.begin(), known.flags.end(), name) != known.flags.end()) {
                parsed.options[name];
                continue;
            }
            if (std::find(known.names.begin(), known.names.end(), name) != known.names.end()) {
                if (!inlineValue) {
                    // A value-taking option as the last argument has nothing to take, so parsing
                    // stops with a usage problem.
                    if (i + 1 >= args.size()) {
                        parsed.problem = name + " needs a value";
                        return parsed;
                    }
                    // The next argument is taken verbatim even when it looks like an option:
                    // "--type --force" sets the type to "--force".
                    value = args[++i];
                }
                // Only value-taking options are refused when repeated; flags may appear more than
                // once.
                if (parsed.has(name)) {
                    parsed.problem = name + " given twice";
                    return parsed;
                }
                parsed.options[name] = value;
                continue;
            }
        }
        parsed.positional.push_back(a);
    }
    return parsed;
}

// anyUser and anyHost are the two switches the engine uses to pick one file of a domain's search
// path.
struct Scope {
    const char* name;
    bool anyUser;
    bool anyHost;
};

// The order is relied on by index: 0 is this host (neither switch), 1 is the user (any host) and
// the default, and 2 is the system (any user). deleteDomain addresses scopes as kScopes[0] and
// kScopes[2].
constexpr Scope kScopes[] = {{"host", false, false}, {"user", false, true}, {"system", true, false}};

// Without --scope the user scope is chosen. A scope name must match exactly and case-sensitively,
// otherwise nullopt lets the caller report the unknown name.
std::optional<Scope> scopeNamed(const ParsedArgs& parsed) {
    if (!parsed.has("--scope"))
        return kScopes[1];
    const std::string& name = parsed.options.at("--scope");
    for (const auto& s : kScopes)
        if (name == s.name)
            return s;
    return std::nullopt;
}

// The text written for boolean columns of the tab-separated output.
const char* flag(bool b) { return b ? "true" : "false"; }

// Names equal apart from case are ordered by plain byte comparison, so the sort stays
// deterministic: "Abc" comes before "abc" because 'A' is below 'a'.
bool caseInsensitiveLess(const std::string& a, const std::string& b) {
    int c = caseInsensitiveCompare(a, b);
    return c != 0 ? c < 0 : a < b;
}

// --- the engine ---

EngineConfigurationHook& engineConfigurationHook() {
    // A function-local static: one hook for the whole process, shared by every engine command. It
    // is empty until setEngineConfigurationHook sets it, so makeEngine skips it by default.
    static EngineConfigurationHook hook;
    return hook;
}

// Members are destroyed in reverse order of declaration. Declaring settings before engine
// therefore makes the engine end first, while the settings it points to still exist.
struct EngineSetup {
    // The application's settings as the windows see them, with no command-line arguments (the
    // command line here holds orvendalctl's own options). Made before the engine, which uses it
    // until it ends.
    std::unique_ptr<SettingsStore> settings;
    // Null when setup failed; status then holds the exit status to return.
    std::unique_ptr<TRVFileAccessUserDefaults> engine;
    // Stays 0 on success; callers test engine and not status.
    int status = 0;
};

EngineSetup makeEngine(const GlobalOptions& global, bool observe, std::FILE* err,
                       NotificationCenter* center = nullptr) {
    EngineSetup setup;
    // The host identifier is checked before the tree is resolved. A malformed one is a usage
    // error, reported without touching any file.
    if (global.hostIdentifier && !normalizedHostIdentifier(*global.hostIdentifier)) {
        setup.status = usageError(err, "'" + *global.hostIdentifier +
                                           "' is no host identifier (expected a UUID such as "
                                           "01234567-89AB-CDEF-0123-456789ABCDEF or a network address of 12 "
                                           "hexadecimal digits such as 001b63aff4c4)");
        return setup;
    }
    std::string message;
    // The tree is resolved from the global home, system root and host identifier options; on
    // failure resolve fills message, which becomes the reported reason.
    auto tree = PreferenceTree::resolve({global.home, global.systemRoot, global.hostIdentifier}, &message);
    if (!tree) {
        setup.status = failure(err, message);
        return setup;
    }
    // Settings are created and given their defaults before the configuration takes their raw
    // pointer.
    setup.settings = std::make_unique<SettingsStore>();
    setup.settings->registerApplicationDefaults();
    TRVFileAccessUserDefaults::Configuration configuration;
    configuration.tree = std::move(*tree);
    configuration.observeFolders = observe;
    configuration.settings = setup.settings.get();
    // Only watch passes a center; the other commands keep the configuration's own notification
    // center.
    if (center)
        configuration.notificationCenter = center;
    // The hook runs last, after every field is filled, so it can override any of them,
    // observeFolders and the tree included.
    if (engineConfigurationHook())
        engineConfigurationHook()(configuration);
    std::uint64_t code = 0;
    // code is filled only on failure and is shown in the message as the engine's error number.
    setup.engine = TRVFileAccessUserDefaults::create(std::move(configuration), &code);
    if (!setup.engine) {
        // The engine has logged why.
        setup.status = failure(err, "cannot open the preference tree (error " + std::to_string(code) + ")");
    }
    return setup;
}

// Strings the XML form shortens are named from root, after "DOMAIN: " when a domain is given.
bool writeXML(std::FILE* out, std::FILE* err, const PlistValue& value, const std::string& domain = {},
              const std::string& root = "root") {
    // error is filled only when serialization fails; leftOut reports that the XML form changed
    // some strings.
    TRVError error;
    bool leftOut = false;
    auto bytes =
        TRVPropertyListSerialization::dataWithPropertyList(value, TRVPropertyListFormat::XML, &error, &leftOut);
    if (!bytes) {
        failure(err, "cannot show the value as XML: " + error.description());
        return false;
    }
    // The XML is written even when strings were changed; the warning below follows it and the
    // function still returns true.
    print(out, *bytes);
    // The warning prefix is "orvendalctl: warning: " followed by "DOMAIN: " when a domain is
    // given, or by nothing when it is not.
    if (leftOut)
        warnOfStringsChangedByXML(err, "orvendalctl: warning: " + (domain.empty() ? domain : domain + ": "), value,
                                  root);
    return true;
}

// Saves the entry of the scope (with administrator rights when the plain write is refused, as
// the engine does); on failure reports why and forgets the change, so that it is not tried
// again when the engine ends.
int saveScope(TRVFileAccessUserDefaults& engine, const std::string& domain, const Scope& scope, std::FILE* err) {
    const auto* entries = engine.cacheEntriesForDomain(domain);
    // The scope's slot in the domain's non-global search path; entries is indexed by it.
    const auto position = TRVFileAccessUserDefaults::indexInNonGlobalSearchPathForAnyUser(scope.anyUser, scope.anyHost);
    // Guards against a domain with no cache entries or a shorter list than the scope's slot.
    if (!entries || position >= entries->size())
        return failure(err, "no preference file for domain '" + domain + "'");
    TRVError error;
    PreferenceCacheEntryRef entry = (*entries)[position];
    // Success also covers an entry that had nothing unsaved.
    if (engine.saveCacheEntryIfNecessary(entry, &error))
        return 0;
    // Dropping the unsaved change keeps the engine from retrying the failed write when it is
    // destroyed.
    engine.resetUnsynchronizedChangesForDomain(domain);
    // The file named in the error's user info is preferred over the entry's own file.
    std::string where = error.userInfoValue(kFilePathKey);
    return failure(err, (where.empty() ? entry->fileURL.string() : where) + ": " + error.description());
}

// "FILE: could not be read (REASON)" when the scope's file exists but could not be read.
std::optional<std::string> unreadableFile(TRVFileAccessUserDefaults& engine, const std::string& domain,
                                          const Scope& scope) {
    // A null entry or an entry with no read failure means there is nothing unreadable to report.
    auto entry = engine.cacheEntryForDomain(domain, scope.anyUser, scope.anyHost);
    if (!entry || !entry->readFailure)
        return std::nullopt;
    return entry->fileURL.string() + ": could not be read (" + *entry->readFailure + ")";
}

// Appended to an unreadable-file message by write and by delete of a key, both of which refuse
// without --force.
constexpr const char* kLeftAsItIs = "; it is left as it is (delete it first, or give --force to replace it)";

bool existsAsItem(const fs::path& path) {
    // lstat, not stat, so a dangling symbolic link still counts as an existing item. An empty
    // path, a scope with no file, counts as absent.
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// --- values from the command line ---

std::optional<PlistValue> parseValue(const std::string& text, const std::string& type, std::string& problem) {
    // A string is kept verbatim, spaces and newlines included.
    if (type == "string")
        return PlistValue::string(text);
    if (type == "integer") {
        // The signed form is tried first, then the unsigned form for values above the signed
        // range. "-1" becomes a signed integer; "18446744073709551615" fails as signed but fits as
        // unsigned. from_chars accepts no leading "+" or whitespace, so "+5" and " 5" are refused.
        const char* first = text.data();
        const char* last = first + text.size();
        std::int64_t i = 0;
        auto r = std::from_chars(first, last, i);
        if (r.ec == std::errc() && r.ptr == last)
            return PlistValue::integer(i);
        std::uint64_t u = 0;
        auto ru = std::from_chars(first, last, u);
        if (ru.ec == std::errc() && ru.ptr == last)
            return PlistValue::unsignedInteger(u);
        // The range suffix is added when either parse overflowed, as for "99999999999999999999",
        // which exceeds even the unsigned 64-bit range.
        problem =
            "'" + text + "' is no integer" +
            (r.ec == std::errc::result_out_of_range || ru.ec == std::errc::result_out_of_range ? " in the 64-bit range"
                                                                                               : "");
        return std::nullopt;
    }
    // from_chars reads numbers independently of the locale, always with "." as the decimal point,
    // and accepts exponents such as "1e3".
    if (type == "real") {
        double d = 0;
        const char* first = text.data();
        const char* last = first + text.size();
        // from_chars rejects a leading "+", so one is skipped here. The first != last test below
        // then refuses "+" alone.
        if (first != last && *first == '+')
            ++first;
        auto r = std::from_chars(first, last, d);
        if (r.ec == std::errc() && r.ptr == last && first != last)
            return PlistValue::real(d);
        problem = "'" + text + "' is no real number";
        return std::nullopt;
    }
    if (type == "boolean") {
        // The text is lowercased first, so "YES" and "True" are accepted; any other word or digit,
        // such as "2", is refused.
        std::string t;
        for (char c : text)
            t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (t == "true" || t == "yes" || t == "1")
            return PlistValue::boolean(true);
        if (t == "false" || t == "no" || t == "0")
            return PlistValue::boolean(false);
        problem = "'" + text + "' is no boolean (true, false, yes, no, 1 or 0)";
        return std::nullopt;
    }
    if (type == "date") {
        // The message names the form parsePlistDate is expected to accept.
        if (auto d = parsePlistDate(text))
            return PlistValue::date(*d);
        problem = "'" + text + "' is no date (expected the form 2024-02-29T12:00:00Z)";
        return std::nullopt;
    }
    if (type == "data") {
        // The formatter's own error description, when it gives one, is appended after the expected
        // form.
        auto parsed = TRVDataFormatter().getObjectValue(text);
        if (parsed.ok)
            return PlistValue::data(std::move(parsed.bytes));
        problem = "'" + text + "' is no byte string (expected the form <CA FE>)" +
                  (parsed.errorDescription.empty() ? "" : ": " + parsed.errorDescription);
        return std::nullopt;
    }
    if (type == "xml") {
        // On return, format holds the detected format. Only XML is accepted, so input that parses
        // in another format is refused or retried.
        TRVPropertyListFormat format = TRVPropertyListFormat::XML;
        auto value = TRVPropertyListSerialization::propertyListWithData(text, &format);
        if (!value || format != TRVPropertyListFormat::XML) {
            // A single value element without the document around it.
            const std::string document =
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + text + "\n</plist>\n";
            value = TRVPropertyListSerialization::propertyListWithData(document, &format);
            if (!value || format != TRVPropertyListFormat::XML) {
                problem = "'" + text + "' is no XML property list or value element";
                return std::nullopt;
            }
        }
        // Applied to both paths, since XML can hold values a preference file cannot store.
        if (!TRVFileAccessUserDefaults::isValidObjectForUserDefaults(*value)) {
            problem = "the XML value holds something a preference file cannot store";
            return std::nullopt;
        }
        return value;
    }
    // The caller reports this as a usage error, before any engine is made.
    problem = "unknown type '" + type + "' (expected string, integer, real, boolean, date, data or xml)";
    return std::nullopt;
}

// --- commands ---

int domainsCommand(const GlobalOptions& global, const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    auto parsed = parseArgs(args, {{}, {"--long"}});
    if (!parsed.problem.empty())
        return usageError(err, parsed.problem);
    if (!parsed.positional.empty())
        return usageError(err, "domains takes no arguments");
    // One-shot commands pass observe as false; only watch asks the engine to observe folders.
    auto setup = makeEngine(global, false, err);
    if (!setup.engine)
        return setup.status;
    const std::vector<std::string> names = domainNamesAsListed(*setup.engine);
    std::optional<TRVWorkspace> workspace;
    // The workspace is built only for --long, from the engine's resolved tree, since only the
    // application-name column needs it.
    if (parsed.has("--long"))
        workspace.emplace(TRVWorkspace::configurationForTree(setup.engine->tree()));
    std::string text;
    for (const auto& name : names) {
        text.append(lineSafe(name));
        if (workspace) {
            auto domain = PreferenceDomain::initForDomainNamed(name, *setup.engine, *workspace);
            // A domain that cannot be initialized still gets its row, with an empty second column.
            text.append("\t").append(lineSafe(domain ? domain->localizedApplicationName() : std::string()));
        }
        text.push_back('\n');
    }
    // All rows are collected first and written with one print.
    print(out, text);
    return 0;
}

// The domain inspector's rows: USER<TAB>HOST<TAB>COUNT<TAB>MODIFIED<TAB>FILE per scope.
int infoCommand(const GlobalOptions& global, const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    auto parsed = parseArgs(args, {});
    if (!parsed.problem.empty())
        return usageError(err, parsed.problem);
    if (parsed.positional.size() != 1 || parsed.positional[0].empty())
        return usageError(err, "info takes one DOMAIN");
    auto setup = makeEngine(global, false, err);
    if (!setup.engine)
        return setup.status;
    std::string text;
    // One row per file of the domain's search path, as the inspector shows them.
    for (const auto& row : preferenceFileDescriptionsForDomain(*setup.engine, parsed.positional[0])) {
        std::string modified;
        // Fractional seconds are dropped before formatting, e.g. 1700000000.7 becomes 1700000000.
        // A date that cannot be formatted leaves the column empty.
        if (row.modificationDate)
            modified = formatPlistDate(std::floor(*row.modificationDate)).value_or(std::string());
        text += row.user + "\t" + row.host + "\t" + std::to_string(row.entryCount) + "\t" + modified + "\t" +
                lineSafe(row.fileURL.string()) + "\n";
    }
    print(out, text);
    return 0;
}

// The find window's search: DOMAIN<TAB>KEY<TAB>VALUE<TAB>FILE per hit, its message on standard error.
int findCommand(const GlobalOptions& global, const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    auto parsed = parseArgs(args, {{}, {"--keys", "--values", "--case-sensitive", "--prefix"}});
    if (!parsed.problem.empty())
        return usageError(err, parsed.problem);
    if (parsed.positional.size() != 1)
        return usageError(err, "find takes one TEXT");
    if (parsed.positional[0].empty())
        return usageError(err, "the text to find is empty");
    if (parsed.has("--keys") && parsed.has("--values"))
        return usageError(err, "--keys and --values exclude each other (without either, both are searched)");
    PreferenceFindOptions options;
    // The finder's codes: 0 searches keys and values, 1 keys only, 2 values only.
    options.scope = parsed.has("--keys") ? 1 : parsed.has("--values") ? 2 : 0;
    options.ignoreCase = !parsed.has("--case-sensitive");
    // Anchor type 1 matches at the start of the text; 0 matches anywhere.
    options.anchorType = parsed.has("--prefix") ? 1 : 0;
    // Numbers read as in the C locale unless the environment names another for them.
    const char* all = std::getenv("LC_ALL");
    const char* numeric = std::getenv("LC_NUMERIC");
    // The environment is consulted only when LC_ALL or LC_NUMERIC is set and non-empty; setlocale
    // with "" then takes the locale from it.
    if ((all && *all) || (numeric && *numeric)) {
        if (std::setlocale(LC_NUMERIC, "")) {
            const char* point = std::localeconv()->decimal_point;
            if (point && *point)
                options.decimalPoint = point;
        }
        // Reset to the C locale even when the environment's locale could not be set, so later
        // number handling in the process stays in the C locale.
        std::setlocale(LC_NUMERIC, "C");
    }
    auto setup = makeEngine(global, false, err);
    if (!setup.engine)
        return setup.status;
    PreferenceFinder finder(*setup.engine, parsed.positional[0], options);
    unsigned long long entries = 0, domains = 0;
    // Domains are searched one at a time; a call that yields no result is skipped and not counted
    // as a domain.
    while (!finder.atEnd()) {
        const auto result = finder.searchNextDomain();
        if (!result)
            continue;
        ++domains;
        std::string text;
        for (const PreferenceFindEntry& entry : result->entries) {
            ++entries;
            text.append(lineSafe(result->domain)).append("\t").append(lineSafe(entry.key)).append("\t");
            text.append(lineSafe(entry.value)).append("\t").append(lineSafe(entry.url.string())).push_back('\n');
        }
        // Each domain's hits are printed as soon as its search ends, not after the whole search.
        print(out, text);
    }
    // No hit at all exits with status 1, with the message on standard error only.
    if (entries == 0) {
        print(err, "No entries found.\n");
        return 1;
    }
    // The summary goes to standard error, so standard output holds only the tab-separated rows.
    print(err, "Found " + std::to_string(entries) + " entries in " + std::to_string(domains) +
                   " preference domains:\n");
    return 0;
}

int groupsCommand(const GlobalOptions& global, const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    auto parsed = parseArgs(args, {});
    if (!parsed.problem.empty())
        return usageError(err, parsed.problem);
    if (!parsed.positional.empty())
        return usageError(err, "groups takes no arguments");
    auto setup = makeEngine(global, false, err);
    if (!setup.engine)
        return setup.status;
    // The user's any-host domains, grouped by sandboxed application group.
    auto groups = setup.engine->domainNamesForCurrentUserAnyHostBySandboxedAppGroups();
    std::vector<std::string> order;
    for (const auto& [group, domains] : groups)
        order.push_back(group);
    // Groups are collected and sorted first; their domains are sorted below as each group is
    // printed.
    std::sort(order.begin(), order.end(), caseInsensitiveLess);
    std::string text;
    for (const auto& group : order) {
        // A copy is sorted; a group with no domains prints no line.
        auto domains = groups[group];
        std::sort(domains.begin(), domains.end(), caseInsensitiveLess);
        for (const auto& domain : domains)
            text.append(lineSafe(group)).append("\t").append(lineSafe(domain)).push_back('\n');
    }
    print(out, text);
    return 0;
}

int pathCommand(const GlobalOptions& global, const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    // All three options take values; path has no flags.
    auto parsed = parseArgs(args, {{"--scope", "--container", "--group"}});
    if (!parsed.problem.empty())
        return usageError(err, parsed.problem);
    if (parsed.positional.size() != 1)
        return usageError(err, "path takes one DOMAIN");
    auto scope = scopeNamed(parsed);
    if (!scope)
        return usageError(err, "unknown scope '" + parsed.options["--scope"] + "' (expected host, user or system)");
    if (parsed.has("--container") && parsed.has("--group"))
        return usageError(err, "--container and --group exclude each other");
    // Without --scope the default is already user, so --group alone passes. An explicit host or
    // system scope is refused.
    if (parsed.has("--group") && parsed.has("--scope") && std::string(scope->name) != "user")
        return usageError(err, "a group container holds only the user scope");
    const std::string& domain = parsed.positional[0];
    if (domain.empty())
        return usageError(err, "the domain is empty");
    auto setup = makeEngine(global, false, err);
    if (!setup.engine)
        return setup.status;
    std::optional<fs::path> file;
    // With --group the scope is not used: a group container has only the user's any-host file.
    if (parsed.has("--group"))
        file =
            setup.engine->preferencesFileURLForCurrentUserAnyHostInSandboxedAppGroup(parsed.options["--group"], domain);
    else
        file = setup.engine->preferencesFileURLForDomain(
            domain, scope->anyUser, scope->anyHost,
            parsed.has("--container") ? std::optional(parsed.options["--container"]) : std::nullopt);
    if (!file) {
        // For the host scope a missing path can come from an unknown host identifier, which gets
        // its own, more specific message.
        if (!scope->anyUser && !scope->anyHost && !setup.engine->hostIdentifierAsUUIDString())
            return failure(err, "this computer's identifier is unknown (give --host-id)");
        return failure(err, "'" + domain + "' names no preference file");
    }
    print(out, file->string() + "\n");
    return 0;
}

int whichCommand(const GlobalOptions& global, const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    auto parsed = parseArgs(args, {});
    if (!parsed.problem.empty())
        return usageError(err, parsed.problem);
    if (parsed.positional.size() != 1 || parsed.positional[0].empty())
        return usageError(err, "which takes one PATH");
    auto setup = makeEngine(global, false, err);
    if (!setup.engine)
        return setup.status;
    std::error_code ec;
    // A relative path is resolved against the current directory; if that fails, the lookup is
    // skipped and the file is reported as not of this tree.
    const fs::path path = fs::absolute(parsed.positional[0], ec);
    auto affected = ec ? std::nullopt : setup.engine->getAffectedDomain(path);
    if (!affected)
        return failure(err, parsed.positional[0] + ": no preference file of this tree");
    // Columns: domain, any-user flag, any-host flag, and the container, empty when there is none.
    print(out, affected->domain + "\t" + flag(affected->anyUser) + "\t" + flag(affected->anyHost) + "\t" +
                   affected->container.value_or("") + "\n");
    return 0;
}

int readCommand(const GlobalOptions& global, const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    auto parsed = parseArgs(args, {{"--scope"}});
    if (!parsed.problem.empty())
        return usageError(err, parsed.problem);
    if (parsed.positional.empty() || parsed.positional.size() > 2)
        return usageError(err, "read takes DOMAIN and an optional KEY");
    auto scope = scopeNamed(parsed);
    if (!scope)
        return usageError(err, "unknown scope '" + parsed.options["--scope"] + "' (expected host, user or system)");
    const std::string& domain = parsed.positional[0];
    if (domain.empty())
        return usageError(err, "the domain is empty");
    if (parsed.positional.size() == 2 && parsed.positional[1].empty())
        return usageError(err, "the key is empty");
    auto setup = makeEngine(global, false, err);
    if (!setup.engine)
        return setup.status;
    // Only the values of the one scope are read, not the merged search path.
    auto values = setup.engine->allValuesOfDomain(domain, scope->anyUser, scope->anyHost);
    if (!values) {
        // Missing values are told apart: a file that exists but could not be read, or simply no
        // values in this scope.
        if (auto unreadable = unreadableFile(*setup.engine, domain, *scope))
            return failure(err, *unreadable);
        return failure(err, "domain '" + domain + "' has no values in scope " + scope->name);
    }
    if (parsed.positional.size() == 1)
        return writeXML(out, err, PlistValue::dictionary(std::move(*values)), domain) ? 0 : 1;
    const std::string& key = parsed.positional[1];
    const PlistValue* value = values->objectForKey(key);
    if (!value)
        return failure(err, "key '" + key + "' not found in domain '" + domain + "' (scope " + scope->name + ")");
    // Paths name the string within the domain, as when the whole domain is read.
    return writeXML(out, err, *value, domain, "root." + key) ? 0 : 1;
}

int writeCommand(const GlobalOptions& global, const std::vector<std::string>& args, std::FILE*, std::FILE* err) {
    auto parsed = parseArgs(args, {{"--scope", "--type", "--value-file"}, {"--force"}});
    if (!parsed.problem.empty())
        return usageError(err, parsed.problem);
    const bool fromFile = parsed.has("--value-file");
    // --value-file replaces the third positional, so "write D K V --value-file F" is refused.
    if (parsed.positional.size() != (fromFile ? 2u : 3u))
        return usageError(err, fromFile ? "write takes DOMAIN KEY and the value from --value-file"
                                        : "write takes DOMAIN KEY VALUE");
    auto scope = scopeNamed(parsed);
    if (!scope)
        return usageError(err, "unknown scope '" + parsed.options["--scope"] + "' (expected host, user or system)");
    const std::string& domain = parsed.positional[0];
    const std::string& key = parsed.positional[1];
    if (domain.empty() || key.empty())
        return usageError(err, domain.empty() ? "the domain is empty" : "the key is empty");
    // Without --type the value is a string.
    const std::string type = parsed.has("--type") ? parsed.options["--type"] : "string";
    std::string text;
    if (fromFile) {
        // For a value longer than one command-line argument may be.
        const std::string& name = parsed.options["--value-file"];
        std::string message;
        // readInput reads the named file, or standard input when the name is "-".
        if (!readInput(name, text, message))
            return failure(err, (name == "-" ? std::string("standard input") : name) + ": " + message);
        // A file usually ends its one line; only a string keeps every byte.
        if (type != "string" && !text.empty() && text.back() == '\n')
            text.pop_back();
    } else {
        text = parsed.positional[2];
    }
    std::string problem;
    // The value is parsed before the engine is made, so a bad value is reported without resolving
    // the tree.
    auto value = parseValue(text, type, problem);
    if (!value)
        return usageError(err, problem);
    auto setup = makeEngine(global, false, err);
    if (!setup.engine)
        return setup.status;
    auto& engine = *setup.engine;
    const auto* entries = engine.cacheEntriesForDomain(domain);
    const auto position =
        TRVFileAccessUserDefaults::indexInNonGlobalSearchPathForAnyUser(scope->anyUser, scope->anyHost);
    // An empty file URL means the scope has no file for this domain.
    if (!entries || (*entries)[position]->fileURL.empty()) {
        if (!scope->anyUser && !scope->anyHost && !engine.hostIdentifierAsUUIDString())
            return failure(err, "this computer's identifier is unknown (give --host-id)");
        return failure(err, "'" + domain + "' names no preference file");
    }
    // An unreadable file is overwritten only with --force; the engine must first be allowed to
    // replace it.
    if (auto unreadable = unreadableFile(engine, domain, *scope)) {
        if (!parsed.has("--force"))
            return failure(err, *unreadable + kLeftAsItIs);
        engine.allowReplacingUnreadableFile(domain, scope->anyUser, scope->anyHost);
    }
    // The change is made in the engine's cache; saveScope writes that scope's file.
    engine.setValue(*value, key, domain, scope->anyUser, scope->anyHost);
    return saveScope(engine, domain, *scope, err);
}

// The domain list's deletion of a whole domain: the values of this computer's file are removed,
// the user's file is deleted, and the all-users values are removed (with administrator rights
// when the plain write is refused; that file is then left holding an empty dictionary). Every
// step is tried; each failure is reported.
int deleteDomain(const GlobalOptions& global, const std::string& domain, bool force, std::FILE* err) {
    auto setup = makeEngine(global, false, err);
    if (!setup.engine)
        return setup.status;
    auto& engine = *setup.engine;
    // As in the domain list: the global domain only when the application's settings allow it.
    if (domain == kNSGlobalDomain && !engine.objectForKey(kAllowGlobalDomainDeletionKey))
        return failure(err, std::string("the global domain is deleted only when the application's settings hold ") +
                                kAllowGlobalDomainDeletionKey);
    // files is the domain's non-global search path; files[1] is later checked as the user's file.
    const auto files = engine.preferencesURLsForSearchPathWithoutGlobalsForDomain(domain);
    // The command fails when no file of any scope exists on disk.
    if (std::none_of(files.begin(), files.end(), existsAsItem))
        return failure(err, "domain '" + domain + "' has no preference files");

    // What could not be read is not deleted unseen, unless the user insists.
    std::vector<std::string> unreadable;
    // All three scopes are checked before anything is changed, so without --force one unreadable
    // file stops the whole deletion.
    for (const auto& scope : kScopes)
        if (auto problem = unreadableFile(engine, domain, scope))
            unreadable.push_back(*problem);
    if (!unreadable.empty() && !force) {
        // Every unreadable file but the last is reported alone; the last carries the note that
        // nothing was deleted.
        for (std::size_t i = 0; i + 1 < unreadable.size(); ++i)
            failure(err, unreadable[i]);
        return failure(err, unreadable.back() + "; nothing was deleted (give --force to delete it anyway)");
    }

    int status = 0;
    // A failed save sets status to 1, but the remaining steps still run.
    auto removeAllValues = [&](const Scope& scope) {
        // An unreadable file is marked dirty after replacing is allowed, so the save writes over
        // it even though no value changed.
        if (auto entry = engine.cacheEntryForDomain(domain, scope.anyUser, scope.anyHost); entry && entry->readFailure) {
            // Nothing known to keep: the file goes.
            engine.allowReplacingUnreadableFile(domain, scope.anyUser, scope.anyHost);
            entry->dirty = true;
            if (saveScope(engine, domain, scope, err) != 0)
                status = 1;
            return;
        }
        auto values = engine.allValuesOfDomain(domain, scope.anyUser, scope.anyHost);
        // A scope with no values, or none readable, needs no save.
        if (!values || values->empty())
            return;
        // Each key is removed through the engine, then one save writes the scope.
        for (const auto& [key, value] : *values)
            engine.removeValueForKey(key, domain, scope.anyUser, scope.anyHost);
        if (saveScope(engine, domain, scope, err) != 0)
            status = 1;
    };
    // The host scope is cleared first.
    removeAllValues(kScopes[0]);
    // The user's file goes at once; the engine does not report a failed deletion, so look.
    if (force)
        engine.allowReplacingUnreadableFile(domain, false, true);
    engine.removePersistentDomainForName(domain);
    // The deletion is verified on disk, since removePersistentDomainForName reports nothing.
    if (existsAsItem(files[1]))
        status = failure(err, files[1].string() + ": could not be deleted");
    // The system scope comes last; its save may need administrator rights, as saveScope describes.
    removeAllValues(kScopes[2]);
    return status;
}

int deleteCommand(const GlobalOptions& global, const std::vector<std::string>& args, std::FILE*, std::FILE* err) {
    auto parsed = parseArgs(args, {{"--scope"}, {"--force"}});
    if (!parsed.problem.empty())
        return usageError(err, parsed.problem);
    // One argument deletes the domain, two a key.
    if (parsed.positional.size() == 1) {
        // Deleting a whole domain covers every scope, so --scope is refused rather than ignored.
        if (parsed.has("--scope"))
            return usageError(err, "delete DOMAIN deletes all three scopes and takes no --scope");
        if (parsed.positional[0].empty())
            return usageError(err, "the domain is empty");
        return deleteDomain(global, parsed.positional[0], parsed.has("--force"), err);
    }
    if (parsed.positional.size() != 2)
        return usageError(err, "delete takes DOMAIN KEY, or DOMAIN alone to delete the whole domain");
    auto scope = scopeNamed(parsed);
    if (!scope)
        return usageError(err, "unknown scope '" + parsed.options["--scope"] + "' (expected host, user or system)");
    const std::string& domain = parsed.positional[0];
    const std::string& key = parsed.positional[1];
    if (domain.empty() || key.empty())
        return usageError(err, domain.empty() ? "the domain is empty" : "the key is empty");
    auto setup = makeEngine(global, false, err);
    if (!setup.engine)
        return setup.status;
    auto& engine = *setup.engine;
    if (auto unreadable = unreadableFile(engine, domain, *scope)) {
        if (!parsed.has("--force"))
            return failure(err, *unreadable + kLeftAsItIs);
        // The key cannot be found in what could not be read: the file goes, as a last key's would.
        engine.allowReplacingUnreadableFile(domain, scope->anyUser, scope->anyHost);
        // The entry is known to exist here, since unreadableFile found one with a read failure.
        // Marking it dirty makes the save replace the file.
        engine.cacheEntryForDomain(domain, scope->anyUser, scope->anyHost)->dirty = true;
        return saveScope(engine, domain, *scope, err);
    }
    // The key is looked up in that one scope first, so a missing key is reported instead of a save
    // that changes nothing.
    if (!engine.valueForKey(key, domain, scope->anyUser, scope->anyHost))
        return failure(err, "key '" + key + "' not found in domain '" + domain + "' (scope " + scope->name + ")");
    engine.removeValueForKey(key, domain, scope->anyUser, scope->anyHost);
    return saveScope(engine, domain, *scope, err);
}

int searchPathCommand(const GlobalOptions& global, const std::vector<std::string>& args, std::FILE* out,
                      std::FILE* err) {
    auto parsed = parseArgs(args, {});
    if (!parsed.problem.empty())
        return usageError(err, parsed.problem);
    if (parsed.positional.size() != 1)
        return usageError(err, "search-path takes one DOMAIN");
    const std::string& domain = parsed.positional[0];
    if (domain.empty())
        return usageError(err, "the domain is empty");
    auto setup = makeEngine(global, false, err);
    if (!setup.engine)
        return setup.status;
    std::string text;
    // One row per source of the search path: source type, description, file (empty when none) and
    // the count of values.
    for (const auto& row : setup.engine->domainValuesSearchPathEnrichedForDomain(domain)) {
        const auto& source = *row.source();
        const PlistValue& values = row.object();
        // A source whose object is not a dictionary shows "-" as its count.
        const std::string count = values.kind() == PlistValue::Kind::Dictionary
                                      ? std::to_string(values.dictionaryValue()->count())
                                      : std::string("-");
        text += std::to_string(source.type()) + "\t" + source.localizedDescription().value_or("") + "\t" +
                (source.fileURL() ? source.fileURL()->string() : std::string()) + "\t" + count + "\n";
    }
    print(out, text);
    return 0;
}

int readEffectiveCommand(const GlobalOptions& global, const std::vector<std::string>& args, std::FILE* out,
                         std::FILE* err) {
    auto parsed = parseArgs(args, {{}, {"--sources"}});
    if (!parsed.problem.empty())
        return usageError(err, parsed.problem);
    if (parsed.positional.empty() || parsed.positional.size() > 2)
        return usageError(err, "read-effective takes DOMAIN and an optional KEY");
    const std::string& domain = parsed.positional[0];
    if (domain.empty())
        return usageError(err, "the domain is empty");
    if (parsed.positional.size() == 2 && parsed.positional[1].empty())
        return usageError(err, "the key is empty");
    auto setup = makeEngine(global, false, err);
    if (!setup.engine)
        return setup.status;
    // Maps each key to its effective value and the source that supplied it.
    auto effective = setup.engine->effectivePersistentDomainValuesSearchPathEnrichedForDomain(domain);
    std::vector<std::string> keys;
    if (parsed.positional.size() == 2) {
        const std::string& key = parsed.positional[1];
        // A key with no effective value in any source is an error.
        if (!effective.count(key))
            return failure(err, "key '" + key + "' has no effective value in domain '" + domain + "'");
        keys.push_back(key);
    } else {
        for (const auto& [key, value] : effective)
            keys.push_back(key);
        // All keys are sorted case-insensitively, for both the --sources list and the dictionary.
        std::sort(keys.begin(), keys.end(), caseInsensitiveLess);
    }
    if (parsed.has("--sources")) {
        std::string text;
        // With --sources, each line pairs a key with the description of the source its effective
        // value came from.
        for (const auto& key : keys)
            text += key + "\t" + effective.at(key).source()->localizedDescription().value_or("") + "\n";
        print(out, text);
        return 0;
    }
    if (parsed.positional.size() == 2)
        return writeXML(out, err, effective.at(keys[0]).object()) ? 0 : 1;
    PlistDictionary sorted;
    // The dictionary is filled in sorted key order.
    sorted.reserve(keys.size());
    for (const auto& key : keys)
        sorted.setObject(effective.at(key).object(), key);
    return writeXML(out, err, PlistValue::dictionary(std::move(sorted))) ? 0 : 1;
}

int watchCommand(const GlobalOptions& global, const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    auto parsed = parseArgs(args, {{"--count", "--timeout"}});
    if (!parsed.problem.empty())
        return usageError(err, parsed.problem);
    if (!parsed.positional.empty())
        return usageError(err, "watch takes no arguments");
    std::optional<std::uint64_t> count;
    if (parsed.has("--count")) {
        const std::string& t = parsed.options["--count"];
        std::uint64_t n = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), n);
        // The count must be a plain positive number: "0", "+3" and "3x" are refused.
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || n == 0)
            return usageError(err, "--count needs a positive whole number");
        count = n;
    }
    std::optional<double> timeout;
    if (parsed.has("--timeout")) {
        const std::string& t = parsed.options["--timeout"];
        double d = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), d);
        // A negative, NaN or infinite value is refused. 0 is allowed and ends the watch at once,
        // after "watching" is printed.
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !(d >= 0) || !std::isfinite(d))
            return usageError(err, "--timeout needs a number of seconds");
        timeout = d;
    }

    // The center is declared before setup, so the engine that uses it is destroyed first.
    NotificationCenter center;
    auto setup = makeEngine(global, true, err, &center);
    if (!setup.engine)
        return setup.status;
    auto& engine = *setup.engine;

    std::uint64_t printed = 0;
    auto subscription = center.addObserver<UserDefaultsDidChange>(
        [&](const UserDefaultsDidChange& n) {
            // Once the count is reached, further notifications of the same batch are dropped.
            if (count && printed >= *count)
                return;
            ++printed;
            // Columns: kind as a number, domain, container, the any-user and any-host flags, and
            // the file.
            print(out, std::to_string(static_cast<unsigned>(n.kind)) + "\t" + lineSafe(n.domain) + "\t" +
                           lineSafe(n.container) + "\t" + flag(n.anyUserScope) + "\t" + flag(n.anyHostScope) +
                           "\t" + lineSafe(n.url.string()) + "\n");
            // Each line is flushed at once, so a reader of a pipe sees it without waiting.
            std::fflush(out);
        },
        &engine);
    // Printed only after the observer is registered, so a waiting process may start changing files
    // once it reads this line.
    print(err, "watching\n");
    std::fflush(err);

    using Clock = std::chrono::steady_clock;
    // The seconds are converted to the clock's own duration, e.g. 1.5 becomes 1500 milliseconds.
    const auto deadline = timeout ? std::optional(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                                     std::chrono::duration<double>(*timeout)))
                                  : std::nullopt;
    bool heldBack = false;
    // Runs until the requested count is printed or the deadline passes; without either it never
    // ends.
    while (!count || printed < *count) {
        // -1 makes poll wait without limit when there is no deadline.
        int wait = -1;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0)
                break;
            // One poll waits at most 60000 ms; the remaining time is recomputed on each pass.
            wait = static_cast<int>(std::min<long long>(left, 60000));
        }
        if (heldBack) {
            // Held-back events are retried after the settle time even without new input. The
            // minimum of 1 ms keeps a zero settle time from becoming a busy loop. With a settle
            // time of 50 ms and 30000 ms left, the wait is 50 ms.
            const int settle = std::max(1, RecursiveFolderWatcher::settleMilliseconds());
            wait = wait < 0 ? settle : std::min(wait, settle);
        }
        // The descriptors are fetched again on each pass rather than kept from the previous one.
        std::vector<pollfd> fds;
        for (int fd : engine.observerDescriptors())
            fds.push_back({fd, POLLIN, 0});
        // An interrupted poll is not an error; the events are processed and the loop continues.
        if (::poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR)
            return failure(err, std::string("cannot wait for changes: ") + std::strerror(errno));
        // Events are processed after every wake, timeouts included; true means some were held back
        // to settle.
        heldBack = engine.processObserverEvents();
    }
    return 0;
}

}  // namespace

using EngineCommand = int (*)(const GlobalOptions&, const std::vector<std::string>&, std::FILE*, std::FILE*);

const std::map<std::string, EngineCommand>& engineCommands() {
    // Built once, on first use; the names here are the engine's command words.
    static const std::map<std::string, EngineCommand> commands = {
        {"domains", domainsCommand},   {"groups", groupsCommand},   {"info", infoCommand},
        {"find", findCommand},
        {"path", pathCommand},         {"which", whichCommand},
        {"read", readCommand},         {"write", writeCommand},
        {"delete", deleteCommand},     {"watch", watchCommand},
        {"search-path", searchPathCommand}, {"read-effective", readEffectiveCommand},
    };
    return commands;
}

// Used before runEngineCommand to tell engine commands from the others.
bool isEngineCommand(const std::string& command) { return engineCommands().count(command) != 0; }

EngineConfigurationHook setEngineConfigurationHook(EngineConfigurationHook hook) {
    // The previous hook is returned, so a caller can restore it later.
    EngineConfigurationHook previous = std::move(engineConfigurationHook());
    engineConfigurationHook() = std::move(hook);
    return previous;
}

int runEngineCommand(const GlobalOptions& global, const std::vector<std::string>& args, std::FILE* out,
                     std::FILE* err) {
    // at() throws std::out_of_range for a word not in the table, so args[0] must name an engine
    // command.
    return engineCommands().at(args[0])(global, args, out, err);
}

}  // namespace orv::ctl
