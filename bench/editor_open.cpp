// Opening a big file in the editor against reading it with the codec alone.
//
//   QT_QPA_PLATFORM=offscreen build/bench/editor_open FILE [RUNS]
//
// "codec" reads the file and parses it (TRVPropertyListSerialization); "editor" does what opening
// a document does up to the first picture of its window: read and parse, build the node tree,
// set it into the outline's item model and sort proxy, expand the root and paint the window
// offscreen. Best of RUNS (3) each; the goal is editor <= 2 x codec.

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "editor/TRVPropertyListItemDelegate.h"
#include "editor/TRVPropertyListItemModel.h"
#include "editor/TRVPropertyListSortProxy.h"
#include "model/TRVPropertyListNode.h"
#include "model/TRVPropertyListSerialization.h"

namespace {

using namespace orv;

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

double codecRun(const char* path) {
    QElapsedTimer timer;
    timer.start();
    const std::string bytes = readFile(path);
    auto value = TRVPropertyListSerialization::propertyListWithData(bytes);
    if (!value) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(1);
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return seconds;
}

double editorRun(const char* path) {
    QElapsedTimer timer;
    timer.start();
    std::shared_ptr<TRVPropertyListNode> root;
    {
        const std::string bytes = readFile(path);
        auto value = TRVPropertyListSerialization::propertyListWithData(bytes);
        root = TRVPropertyListNode::initWithPropertyList(std::move(*value));
    }
    TRVPropertyListItemModel model;
    TRVPropertyListSortProxy proxy;
    proxy.setSourceModel(&model);
    model.setRootNode(root);
    QTreeView view;
    TRVPropertyListItemDelegate delegate;
    view.setUniformRowHeights(true);
    view.setItemDelegate(&delegate);
    view.setModel(&proxy);
    view.header()->setSortIndicator(-1, Qt::AscendingOrder);
    view.setSortingEnabled(true);
    view.resize(1000, 800);
    view.expand(proxy.index(0, 0));
    QImage picture(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&picture);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    view.setModel(nullptr);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: editor_open FILE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    double codec = 1e9, editor = 1e9;
    for (int i = 0; i < runs; ++i) {
        codec = std::min(codec, codecRun(argv[1]));
        editor = std::min(editor, editorRun(argv[1]));
    }
    std::printf("file    %s\ncodec   %.3f s\neditor  %.3f s\nratio   %.2f (goal <= 2.00)\n", argv[1], codec, editor,
                editor / codec);
    return 0;
}
