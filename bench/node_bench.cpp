// Key and position lookups of the node tree. Showing a dictionary asks every child for its key
// and index path; with the position cache that costs the same per child at 1,000 and 100,000
// entries ("per_child" stays flat). The identity scan it replaces is shown for contrast: its
// per-child time grows with the number of siblings.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListNode.h"
#include "platform/TextCompare.h"

namespace {

using namespace orv;

// A dictionary of `entries` string values under keys in file order (not sorted).
std::shared_ptr<TRVPropertyListNode> dictionaryNode(std::size_t entries) {
    auto dict = std::make_shared<TRVMutableSortedDictionary>(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        // Spread the keys so a sort really moves them.
        const std::size_t k = (i * 7919) % entries;
        dict->setObject(PlistValue::string("value " + std::to_string(i)), "preference.key." + std::to_string(k));
    }
    return TRVPropertyListNode::initWithPropertyList(PlistValue::sortedDictionary(std::move(dict)));
}

std::shared_ptr<TRVPropertyListNode> arrayNode(std::size_t entries) {
    PlistArray items;
    items.reserve(entries);
    for (std::size_t i = 0; i < entries; ++i)
        items.push_back(PlistValue::integer(static_cast<std::int64_t>(i)));
    return TRVPropertyListNode::initWithPropertyList(PlistValue::array(std::move(items)));
}

// The children as an item model holds them: plain pointers.
std::vector<TRVPropertyListNode*> childrenOf(const TRVPropertyListNode& node) {
    std::vector<TRVPropertyListNode*> children;
    for (std::uint64_t i = 0; i < node.countOfChildren(); ++i)
        children.push_back(node.objectInChildrenAtIndex(i).get());
    return children;
}

void readAll(const std::vector<TRVPropertyListNode*>& children) {
    for (TRVPropertyListNode* child : children) {
        std::string key = child->key();
        IndexPath path = child->indexPath();
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(path);
    }
}

void report(benchmark::State& state, std::size_t children) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(children));
    state.counters["per_child"] = benchmark::Counter(
        static_cast<double>(children), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Every child's key and index path, the positions already known.
void BM_DictionaryKeysAndPaths(benchmark::State& state) {
    auto root = dictionaryNode(static_cast<std::size_t>(state.range(0)));
    const auto children = childrenOf(*root);
    for (auto _ : state)
        readAll(children);
    report(state, children.size());
}

void BM_ArrayKeysAndPaths(benchmark::State& state) {
    auto root = arrayNode(static_cast<std::size_t>(state.range(0)));
    const auto children = childrenOf(*root);
    for (auto _ : state)
        readAll(children);
    report(state, children.size());
}

// An insertion at the front moves every position: the first lookup after it renumbers the
// siblings once, and the rest are hits. Each round inserts, reads everything, and removes again.
void BM_DictionaryReadAfterInsertAtFront(benchmark::State& state) {
    auto root = dictionaryNode(static_cast<std::size_t>(state.range(0)));
    const auto children = childrenOf(*root);
    for (auto _ : state) {
        root->insertObject(TRVPropertyListNode::init(), std::string("inserted"), 0);
        readAll(children);
        root->removeObjectFromChildrenAtIndex(0);
    }
    report(state, children.size());
}

// A sort reorders every key; the reads after it renumber once. A view then shows the rows in
// their new order, so the children are read by position. Only the reads are timed (the sort
// itself is n log n). The entries now lie scattered in memory relative to their order, so at
// 100,000 entries most reads miss the processor caches.
void BM_DictionaryReadAfterSort(benchmark::State& state) {
    auto root = dictionaryNode(static_cast<std::size_t>(state.range(0)));
    const auto children = childrenOf(*root);
    bool reversed = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Alternate the direction so every round really moves the keys.
        reversed = !reversed;
        root->sortDictionaryContentByKeysUsingSelector(
            reversed ? +[](std::string_view a, std::string_view b) { return caseInsensitiveCompare(b, a); }
                     : &caseInsensitiveCompare);
        state.ResumeTiming();
        for (std::uint64_t i = 0; i < root->countOfChildren(); ++i) {
            TRVPropertyListNode* child = root->objectInChildrenAtIndex(i).get();
            std::string key = child->key();
            IndexPath path = child->indexPath();
            benchmark::DoNotOptimize(key);
            benchmark::DoNotOptimize(path);
        }
    }
    report(state, children.size());
}

// For contrast: the key of each child found by a scan for the identical child, as the ordered
// dictionary's indexOfObjectIdenticalTo does it.
void BM_IdentityScanKeys(benchmark::State& state) {
    auto root = dictionaryNode(static_cast<std::size_t>(state.range(0)));
    const auto children = childrenOf(*root);
    const TRVPropertyListNodeDictionary& dict = *root->content().dictionary();
    for (auto _ : state) {
        for (TRVPropertyListNode* child : children) {
            const std::uint64_t index = dict.indexOfObjectIdenticalTo(child);
            benchmark::DoNotOptimize(dict.keyAtIndex(index));
        }
    }
    report(state, children.size());
}

auto minimum = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); };

BENCHMARK(BM_DictionaryKeysAndPaths)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_ArrayKeysAndPaths)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_DictionaryReadAfterInsertAtFront)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_DictionaryReadAfterSort)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", minimum);
BENCHMARK(BM_IdentityScanKeys)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", minimum);

}  // namespace

BENCHMARK_MAIN();
