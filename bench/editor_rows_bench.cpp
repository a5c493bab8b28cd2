// The outline's cost per row: what a view asks of the item model (index, parent, and the text of
// the four columns) for rows spread over dictionaries and arrays of 1,000 and 100,000 entries,
// in the document's order and sorted by key through the sort proxy. "per_row" should stay flat
// from 1,000 to 100,000 entries: no row's cost may depend on how many siblings it has.
//
//   build/bench/editor_rows_bench

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>
#include <string>

#include "editor/TRVPropertyListItemModel.h"
#include "editor/TRVPropertyListSortProxy.h"
#include "model/PlistDictionary.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListNode.h"

namespace {

using namespace orv;

std::shared_ptr<TRVPropertyListNode> makeTree(int count, bool dictionary) {
    if (dictionary) {
        auto dict = TRVMutableSortedDictionary::dictionary();
        for (int i = 0; i < count; ++i)
            dict->setObject(PlistValue::string("value " + std::to_string(i)),
                            "key " + std::to_string((i * 7919) % count));
        return TRVPropertyListNode::initWithPropertyList(PlistValue::sortedDictionary(dict));
    }
    PlistArray items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.push_back(PlistValue::integer(i));
    return TRVPropertyListNode::initWithPropertyList(PlistValue::array(std::move(items)));
}

// A view scrolling through the container: every row of a window of 2,000 rows spread evenly.
void readRows(benchmark::State& state, bool dictionary, bool sorted) {
    const int count = static_cast<int>(state.range(0));
    auto root = makeTree(count, dictionary);
    TRVPropertyListItemModel model;
    model.setRootNode(root);
    TRVPropertyListSortProxy proxy;
    proxy.setSourceModel(&model);
    if (sorted)
        proxy.sort(TRVPropertyListItemModel::KeyColumn);
    QAbstractItemModel& m = proxy;
    const QModelIndex top = m.index(0, 0);
    const int rows = m.rowCount(top);
    const int stride = std::max(1, rows / 2000);
    std::int64_t visited = 0;
    for (auto _ : state) {
        for (int r = 0; r < rows; r += stride) {
            const QModelIndex row = m.index(r, 0, top);
            benchmark::DoNotOptimize(m.parent(row));
            for (int c = 0; c < TRVPropertyListItemModel::ColumnCount; ++c)
                benchmark::DoNotOptimize(m.data(m.index(r, c, top)));
            ++visited;
        }
    }
    state.counters["per_row"] =
        benchmark::Counter(static_cast<double>(visited), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DictionaryRows(benchmark::State& state) {
    readRows(state, true, false);
}
void BM_DictionaryRowsSortedByKey(benchmark::State& state) {
    readRows(state, true, true);
}
void BM_ArrayRows(benchmark::State& state) {
    readRows(state, false, false);
}

BENCHMARK(BM_DictionaryRows)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DictionaryRowsSortedByKey)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArrayRows)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
