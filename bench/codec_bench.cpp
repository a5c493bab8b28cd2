// Throughput of every reader and writer on generated trees of 125k to 1M nodes. Each run reports
// bytes/s, nodes/s and the time per node ("per_node"), so a reader or writer whose cost grows
// faster than the input shows as a per-node time that climbs with the size.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "model/PlistDictionary.h"
#include "model/PlistValue.h"
#include "model/TRVBinaryPropertyList.h"
#include "model/TRVOpenStepPropertyListReader.h"
#include "model/TRVPropertyListParser.h"
#include "model/TRVPropertyListSerialization.h"

namespace {

using namespace orv;

// A mixed tree like a large preferences file or catalogue: a root dictionary of records keyed
// by id, each record a dictionary of every kind with small nested arrays and dictionaries.
class TreeGenerator {
public:
    // The seed alone fixes the tree: the same seed and target give the same values, keys and node
    // count on every run.
    explicit TreeGenerator(std::uint64_t seed) : rng_(seed) {}

    // Adds records keyed "record0", "record1" and so on until the running count reaches
    // targetNodes. The check runs only between records, so the count can pass the target by up to
    // one record with its nested children. The root dictionary counts as one node.
    PlistValue build(std::size_t targetNodes) {
        PlistDictionary root;
        ++nodes_;
        for (std::size_t i = 0; nodes_ < targetNodes; ++i)
            root.setObject(record(0), "record" + std::to_string(i));
        return PlistValue::dictionary(std::move(root));
    }

    // Counts the nodes of every build call on this generator; corpusFor reads it after a single
    // build to get the true size of the tree.
    std::size_t nodes() const { return nodes_; }

private:
    // Returns a number in [0, n). n must not be zero, because the modulo would divide by it;
    // below(7), for example, picks one of seven cases.
    std::uint64_t below(std::uint64_t n) { return rng_() % n; }
    // Is true in about percent draws out of 100; chance(10) is true when below(100) yields 0 to 9.
    bool chance(unsigned percent) { return below(100) < percent; }

    // Draws a length in [minLength, maxLength], counted in picks and not in bytes, so text(3, 24)
    // gives 3 to 24 picks. About one string in ten may hold wide picks, and each of its picks is
    // then taken from kWide with one chance in five.
    std::string text(std::size_t minLength, std::size_t maxLength) {
        static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
        // Multibyte UTF-8 sequences plus the two characters that XML escapes, so encoding and
        // escaping are exercised as well.
        static constexpr std::string_view kWide[] = {"é", "ü", "ß", "中", "文", "語", "😀", "Ω", "&", "<"};
        const std::size_t length = minLength + below(maxLength - minLength + 1);
        const bool wide = chance(10);
        std::string s;
        // Reserves eight bytes of headroom over length; a wide pick appends several bytes, so a
        // string with wide picks can still grow past it.
        s.reserve(length + 8);
        for (std::size_t i = 0; i < length; ++i) {
            if (wide && chance(20))
                s += kWide[below(std::size(kWide))];
            else
                s += kLetters[below(kLetters.size())];
        }
        return s;
    }

    // Counts itself as one node and returns one leaf of a kind chosen from seven cases. Strings
    // take two of the cases, so about two leaves in seven are strings.
    PlistValue scalar() {
        ++nodes_;
        switch (below(7)) {
            case 0:
            case 1:
                return PlistValue::string(text(3, 24));
            case 2:
                // Seven in ten are below 100000. The rest take all 64 random bits, so about half
                // of those come out negative, and both small and large integers occur.
                return PlistValue::integer(chance(70) ? static_cast<std::int64_t>(below(100000))
                                                      : static_cast<std::int64_t>(rng_()));
            case 3:
                // Produces multiples of 1/64 from -5000 to just under 10625, all exact in a
                // double; below yielding 320000 gives 0.0.
                return PlistValue::real(static_cast<double>(below(1000000)) / 64.0 - 5000.0);
            case 4:
                return PlistValue::boolean(chance(50));
            case 5:
                // Ranges from -1e9 to just under 1e9, so negative and positive dates both occur.
                return PlistValue::date(static_cast<double>(below(2000000000)) - 1000000000.0);
            default: {
                // Holds 0 to 23 random bytes, so an empty data value is possible.
                PlistData bytes(below(24));
                for (auto& b : bytes)
                    b = static_cast<std::uint8_t>(rng_());
                return PlistValue::data(std::move(bytes));
            }
        }
    }

    // Each record is a dictionary of at least seven nodes: itself, five fixed fields and one
    // scalar under "value". The comma expressions count each fixed field before its value is made.
    PlistValue record(int depth) {
        ++nodes_;
        PlistDictionary d;
        d.setObject((++nodes_, PlistValue::string(text(4, 30))), "name");
        d.setObject((++nodes_, PlistValue::integer(static_cast<std::int64_t>(below(1u << 30)))), "identifier");
        d.setObject((++nodes_, PlistValue::boolean(chance(50))), "enabled");
        d.setObject((++nodes_, PlistValue::real(static_cast<double>(below(1 << 20)) / 1024.0)), "score");
        d.setObject((++nodes_, PlistValue::date(static_cast<double>(below(800000000)))), "modified");
        d.setObject(scalar(), "value");
        // Six records in ten get a tags array of 0 to 5 short strings, so empty arrays occur. The
        // array counts as one node and each string as one.
        if (chance(60)) {
            ++nodes_;
            PlistArray tags;
            for (std::size_t i = below(6); i > 0; --i)
                tags.push_back((++nodes_, PlistValue::string(text(3, 10))));
            d.setObject(PlistValue::array(std::move(tags)), "tags");
        }
        // Half the records get an attributes dictionary of 0 to 4 scalars, keyed counting down,
        // e.g. attribute3, attribute2, attribute1.
        if (chance(50)) {
            ++nodes_;
            PlistDictionary attributes;
            for (std::size_t i = below(5); i > 0; --i)
                attributes.setObject(scalar(), "attribute" + std::to_string(i));
            d.setObject(PlistValue::dictionary(std::move(attributes)), "attributes");
        }
        // About one record in ten below depth 4 gets one or two child records, so records nest at
        // most five levels deep (depths 0 to 4).
        if (depth < 4 && chance(10)) {
            ++nodes_;
            PlistArray children;
            for (std::size_t i = 1 + below(2); i > 0; --i)
                children.push_back(record(depth + 1));
            d.setObject(PlistValue::array(std::move(children)), "children");
        }
        return PlistValue::dictionary(std::move(d));
    }

    // The only source of randomness. Each draw advances it, so the order of the calls above
    // decides every value.
    std::mt19937_64 rng_;
    std::size_t nodes_ = 0;
};

// The old text form has no writer of ours; this one quotes every leaf, as that form does.
void appendOpenStep(const PlistValue& v, std::string& out, int depth) {
    // Wraps s in double quotes and puts a backslash before each quote and each backslash. A
    // newline is written as backslash-n; every other byte, multibyte UTF-8 included, goes through
    // as is, so a"b becomes "a\"b".
    auto quoted = [&out](std::string_view s) {
        out += '"';
        for (char c : s) {
            if (c == '"' || c == '\\')
                out += '\\';
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            out += c;
        }
        out += '"';
    };
    // Writes one tab per level; a collection's items are indented one level deeper than its own
    // closing bracket.
    auto indent = [&out](int n) { out.append(static_cast<std::size_t>(n), '\t'); };
    switch (v.kind()) {
        case PlistValue::Kind::String:
            quoted(v.stringValue());
            break;
        case PlistValue::Kind::Data: {
            // Writes two lowercase hex digits per byte, high nibble first, so 0x3C becomes 3c and
            // empty data gives <>.
            static constexpr char kHex[] = "0123456789abcdef";
            out += '<';
            for (std::uint8_t b : v.dataValue()) {
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
            out += '>';
            break;
        }
        // Separates items with a comma and a newline, with no comma after the last; an empty array
        // still gives "(", a newline and ")".
        case PlistValue::Kind::Array: {
            out += "(\n";
            bool first = true;
            for (const auto& item : *v.arrayValue()) {
                if (!first)
                    out += ",\n";
                first = false;
                indent(depth + 1);
                appendOpenStep(item, out, depth + 1);
            }
            out += '\n';
            indent(depth);
            out += ')';
            break;
        }
        // Ends every entry with ";" and a newline; keys are always quoted and come in the order
        // the dictionary iterates them.
        case PlistValue::Kind::Dictionary: {
            out += "{\n";
            for (const auto& [key, item] : *v.dictionaryValue()) {
                indent(depth + 1);
                quoted(key);
                out += " = ";
                appendOpenStep(item, out, depth + 1);
                out += ";\n";
            }
            indent(depth);
            out += '}';
            break;
        }
        case PlistValue::Kind::Boolean:
            // Writes booleans as YES or NO and integers in decimal, both without quotes.
            out += v.boolValue() ? "YES" : "NO";
            break;
        case PlistValue::Kind::Integer:
            out += std::to_string(v.int64Value());
            break;
        case PlistValue::Kind::Real:
        case PlistValue::Kind::Date:
            // Writes reals and dates as quoted strings from std::to_string with six decimals, so
            // 2.5 becomes "2.500000".
            quoted(std::to_string(v.kind() == PlistValue::Kind::Real ? v.realValue() : v.dateValue()));
            break;
        default:
            break;
    }
}

// Holds one size's tree and its three encodings, made once and read by every benchmark of that
// size; nodes is the generator's real count, which can exceed targetNodes.
struct Corpus {
    std::size_t targetNodes = 0;
    std::size_t nodes = 0;
    PlistValue tree;
    std::string xml;
    std::string binary;
    std::string openStep;
};

// One size at a time: the benchmarks run size by size, and a 1M-node corpus is a few hundred MB.
const Corpus& corpusFor(std::size_t targetNodes) {
    // Holds at most one corpus. A call with the same target returns it unchanged, and any other
    // target replaces it.
    static std::unique_ptr<Corpus> current;
    if (current && current->targetNodes == targetNodes)
        return *current;
    // Frees the old corpus before building the new one, so two large corpora never exist at the
    // same time.
    current.reset();
    auto c = std::make_unique<Corpus>();
    c->targetNodes = targetNodes;
    // Uses a fixed seed, so each size gets the same tree in every run and in every benchmark.
    TreeGenerator generator(0x0E1DA1u);
    c->tree = generator.build(targetNodes);
    c->nodes = generator.nodes();
    // A writer that fails leaves an empty string, and ready() then turns that into a skipped
    // benchmark.
    c->xml = TRVPropertyListParser::xmlDataForPropertyList(c->tree).value_or(std::string());
    c->binary = TRVBinaryPropertyList::write(c->tree).value_or(std::string());
    appendOpenStep(c->tree, c->openStep, 0);
    c->openStep += '\n';
    current = std::move(c);
    // The reference stays valid until a call with another size; registration keeps all benchmarks
    // of one size together.
    return *current;
}

// Reports totals over all iterations; the library divides them by the elapsed time to give
// bytes_per_second and items_per_second, here nodes per second.
void report(benchmark::State& state, const Corpus& c, std::size_t bytes) {
    const auto iterations = static_cast<std::int64_t>(state.iterations());
    state.SetBytesProcessed(iterations * static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(iterations * static_cast<std::int64_t>(c.nodes));
    state.counters["nodes"] = static_cast<double>(c.nodes);
    // kIsIterationInvariantRate multiplies the node count by the iterations and divides by the
    // time, and kInvert turns that rate into time per node. At 1M nodes and 500 ms an iteration
    // this gives 2M nodes/s, inverted to 500 ns per node.
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(c.nodes),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// A reader's result is freed by its owner, not by the reader. Reader rows keep timing both, as
// they always did, and also time the two apart (thread CPU time, like the CPU column):
// "read_MiBps" is the throughput of reading alone (MiB/s, like bytes_per_second), and
// "free_ns_node" what freeing the tree costs per node.
class ReadAndFree {
public:
    // Runs f and adds its thread CPU time to the read total; the result is returned to the caller,
    // which owns it.
    template <class F>
    auto read(F f) {
        const double t0 = now();
        auto result = f();
        readSeconds_ += now() - t0;
        return result;
    }
    template <class T>
    void free(T& result) {
        const double t0 = now();
        result = T();
        freeSeconds_ += now() - t0;
    }
    // Adds the counters only when there were iterations and a measurable read time, so neither
    // division below is by zero.
    void report(benchmark::State& state, const Corpus& c, std::size_t bytes) const {
        const auto iterations = static_cast<double>(state.iterations());
        if (iterations == 0 || readSeconds_ <= 0)
            return;
        // Divides bytes by read time to give MiB/s: a 40 MiB document read 10 times in 2 s of CPU
        // gives 200.
        state.counters["read_MiBps"] = static_cast<double>(bytes) * iterations / readSeconds_ / 1048576.0;
        // Gives free time per iteration per node, in ns: 0.5 s of freeing over 10 iterations at 1M
        // nodes gives 50.
        state.counters["free_ns_node"] = freeSeconds_ / iterations / static_cast<double>(c.nodes) * 1e9;
    }

private:
    // Returns the CPU time of the calling thread in seconds; time the thread spends waiting is not
    // counted.
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    double readSeconds_ = 0;
    double freeSeconds_ = 0;
};

// Checks only the XML and binary encodings; the OpenStep text is never empty, since corpusFor
// appends a newline to it.
bool ready(benchmark::State& state, const Corpus& c) {
    if (c.xml.empty() || c.binary.empty()) {
        state.SkipWithError("the writers produced nothing for the generated tree");
        return false;
    }
    return true;
}

void BM_XMLWrite(benchmark::State& state) {
    // state.range(0) is the target node count that was passed to Arg at registration.
    const Corpus& c = corpusFor(static_cast<std::size_t>(state.range(0)));
    if (!ready(state, c))
        return;
    // Makes and frees the output in each iteration, so freeing is timed as part of writing.
    for (auto _ : state) {
        auto out = TRVPropertyListParser::xmlDataForPropertyList(c.tree);
        benchmark::DoNotOptimize(out);
    }
    // Counts bytes as the size of the corpus's own XML, which the same writer made from the same
    // tree.
    report(state, c, c.xml.size());
}

void BM_XMLReadStrict(benchmark::State& state) {
    const Corpus& c = corpusFor(static_cast<std::size_t>(state.range(0)));
    if (!ready(state, c))
        return;
    ReadAndFree timing;
    for (auto _ : state) {
        // Makes the parser inside the timed lambda, so its setup counts as reading.
        PlistReadResult result = timing.read([&] {
            TRVPropertyListParser parser(TRVPropertyListParser::Mode::Strict);
            return parser.propertyListFromXMLData(c.xml);
        });
        // SkipWithError needs the loop to be left at once, hence the return.
        if (!result.value) {
            state.SkipWithError("the XML reader refused the generated document");
            return;
        }
        benchmark::DoNotOptimize(result);
        // Frees the tree before the next iteration, so only one read tree is alive at a time.
        timing.free(result);
    }
    report(state, c, c.xml.size());
    timing.report(state, c, c.xml.size());
}

void BM_BinaryWrite(benchmark::State& state) {
    const Corpus& c = corpusFor(static_cast<std::size_t>(state.range(0)));
    if (!ready(state, c))
        return;
    for (auto _ : state) {
        auto out = TRVBinaryPropertyList::write(c.tree);
        benchmark::DoNotOptimize(out);
    }
    report(state, c, c.binary.size());
}

void BM_BinaryRead(benchmark::State& state) {
    const Corpus& c = corpusFor(static_cast<std::size_t>(state.range(0)));
    if (!ready(state, c))
        return;
    ReadAndFree timing;
    for (auto _ : state) {
        PlistReadResult result = timing.read([&] { return TRVBinaryPropertyList::read(c.binary); });
        if (!result.value) {
            state.SkipWithError("the binary reader refused the generated document");
            return;
        }
        benchmark::DoNotOptimize(result);
        timing.free(result);
    }
    report(state, c, c.binary.size());
    timing.report(state, c, c.binary.size());
}

void BM_OpenStepRead(benchmark::State& state) {
    const Corpus& c = corpusFor(static_cast<std::size_t>(state.range(0)));
    if (!ready(state, c))
        return;
    ReadAndFree timing;
    for (auto _ : state) {
        PlistReadResult result = timing.read([&] { return TRVOpenStepPropertyListReader::read(c.openStep); });
        if (!result.value) {
            state.SkipWithError("the OpenStep reader refused the generated document");
            return;
        }
        benchmark::DoNotOptimize(result);
        timing.free(result);
    }
    report(state, c, c.openStep.size());
    timing.report(state, c, c.openStep.size());
}

void BM_FrontEndReadXML(benchmark::State& state) {
    const Corpus& c = corpusFor(static_cast<std::size_t>(state.range(0)));
    if (!ready(state, c))
        return;
    ReadAndFree timing;
    for (auto _ : state) {
        // Receives the format the front end detected; only the value is checked.
        TRVPropertyListFormat format{};
        std::optional<PlistValue> value =
            timing.read([&] { return TRVPropertyListSerialization::propertyListWithData(c.xml, &format); });
        if (!value) {
            state.SkipWithError("the front end refused the generated document");
            return;
        }
        benchmark::DoNotOptimize(value);
        // Resets the optional, which destroys the tree inside the timed window.
        timing.free(value);
    }
    report(state, c, c.xml.size());
    timing.report(state, c, c.xml.size());
}

// Size by size, so only one corpus is alive at a time.
const bool registered = [] {
    // Puts sizes in the outer loop, so the six benchmarks of one size run in a row and corpusFor
    // builds each corpus once when they run in registration order.
    for (std::int64_t nodes : {125000, 250000, 500000, 1000000}) {
        for (auto [name, fn] : {std::pair{"XMLWrite", &BM_XMLWrite}, std::pair{"XMLReadStrict", &BM_XMLReadStrict},
                                std::pair{"BinaryWrite", &BM_BinaryWrite}, std::pair{"BinaryRead", &BM_BinaryRead},
                                std::pair{"OpenStepRead", &BM_OpenStepRead},
                                std::pair{"FrontEndReadXML", &BM_FrontEndReadXML}}) {
            // With --benchmark_repetitions, "min" is the figure least disturbed by other load.
            benchmark::RegisterBenchmark(name, fn)
                ->Arg(nodes)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.3)
                ->ComputeStatistics("min", [](const std::vector<double>& v) {
                    // Returns the smallest time among the repetitions, or 0 when there are none.
                    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
                });
        }
    }
    return true;
}();

}  // namespace

// Defines main, which parses the benchmark flags and runs the benchmarks registered above in
// registration order.
BENCHMARK_MAIN();
