// Dropping many entries at once from one editor window into another, against adding the same
// entries through the document's editing operations directly; and the undo of each.
//
//   QT_QPA_PLATFORM=offscreen build/bench/editor_drop [ENTRIES] [RUNS]
//
// Two documents are opened from generated files: the source holds ENTRIES (10,000) small
// dictionary entries, the target an empty dictionary. "drop" archives the source's entries as a
// drag does, checks the drop and accepts it into the target window (a copy, one undo step);
// "direct" adds copies of the same entries with addSubtree, grouped into one undo step as well.
// Each undo is timed too. Best of RUNS (3); the goal is drop <= 3 x direct.

#include <QApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUndoStack>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "documents/AlertPresenter.h"
#include "documents/TRVDocument.h"
#include "documents/TRVDocumentController.h"
#include "documents/TRVPropertyListDocument.h"
#include "editor/TRVPropertyListWindowController.h"
#include "model/TRVPropertyListNode.h"

namespace {

using namespace orv;

double seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

struct Times {
    double change = 1e9;
    double undo = 1e9;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir dir;
    const std::string source = dir.filePath("source.plist").toStdString();
    const std::string target = dir.filePath("target.plist").toStdString();
    {
        std::ofstream out(source);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
        for (int i = 0; i < entries; ++i)
            out << "<key>key" << i << "</key><dict><key>n</key><integer>" << i
                << "</integer><key>s</key><string>value " << i << "</string></dict>\n";
        out << "</dict>\n</plist>\n";
        std::ofstream(target) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n";
    }
    Times drop, direct;
    for (int run = 0; run < runs; ++run) {
        TRVDocumentController controller;
        ScriptedAlertPresenter alerts;
        controller.setAlertPresenter(&alerts);
        controller.setAutosavingDelay(0);
        controller.setWatchesDocumentFiles(false);
        controller.setDraftsFolder(dir.filePath("Drafts").toStdString());
        TRVPropertyListWindowController::registerDocumentTypes(controller);
        TRVError error;
        auto* from = static_cast<TRVPropertyListDocument*>(controller.openDocumentWithContentsOfURL(source, true, &error));
        auto* into = static_cast<TRVPropertyListDocument*>(controller.openDocumentWithContentsOfURL(target, true, &error));
        if (!from || !into) {
            std::fprintf(stderr, "cannot open the generated files: %s\n", error.description().c_str());
            return 1;
        }
        auto* fromWindow = static_cast<TRVPropertyListWindowController*>(from->windowControllers().front());
        auto* intoWindow = static_cast<TRVPropertyListWindowController*>(into->windowControllers().front());
        std::vector<TRVPropertyListNode*> nodes;
        auto root = from->propertyListNodeAtIndexPath({0});
        for (std::uint64_t i = 0; i < root->countOfChildren(); ++i)
            nodes.push_back(root->objectInChildrenAtIndex(i).get());
        TRVPropertyListNode* targetRoot = into->propertyListNodeAtIndexPath({0}).get();

        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QMimeData> data(fromWindow->writeItemsToPasteboard(nodes));
        if (!data || !intoWindow->validateDrop(data.get(), targetRoot, 0) ||
            !intoWindow->acceptDrop(data.get(), targetRoot, 0, Qt::CopyAction)) {
            std::fprintf(stderr, "the drop was refused\n");
            return 1;
        }
        drop.change = std::min(drop.change, seconds(timer));
        if (targetRoot->countOfChildren() != static_cast<std::uint64_t>(entries)) {
            std::fprintf(stderr, "the drop added %llu entries\n", static_cast<unsigned long long>(targetRoot->countOfChildren()));
            return 1;
        }
        timer.restart();
        into->undoManager()->undo();
        drop.undo = std::min(drop.undo, seconds(timer));

        // The same entries through the editing operations, one undo step.
        std::vector<std::shared_ptr<TRVPropertyListNode>> copies;
        for (TRVPropertyListNode* node : nodes)
            copies.push_back(TRVPropertyListNode::initWithPropertyList(node->propertyListRepresentation()));
        timer.restart();
        into->beginUndoGrouping(QStringLiteral("Copy entries"));
        // Selected once at the end, as every change of many entries does: selecting each new
        // entry would lay out the outline every time.
        into->beginDeferringSelection();
        for (std::size_t i = copies.size(); i-- > 0;)
            into->addSubtree(copies[i], {0, 0}, nodes[i]->key());
        into->endDeferringSelection();
        into->endUndoGrouping();
        direct.change = std::min(direct.change, seconds(timer));
        timer.restart();
        into->undoManager()->undo();
        direct.undo = std::min(direct.undo, seconds(timer));
        for (TRVDocument* d : std::vector<TRVDocument*>(controller.documents()))
            d->close();
        QCoreApplication::processEvents();
    }
    std::printf("%d entries, best of %d runs\n", entries, runs);
    std::printf("  drop between windows: %8.1f ms   its undo: %8.1f ms\n", drop.change * 1e3, drop.undo * 1e3);
    std::printf("  addSubtree directly:  %8.1f ms   its undo: %8.1f ms\n", direct.change * 1e3, direct.undo * 1e3);
    std::printf("  ratio drop / direct: %.2fx (goal <= 3x); undo ratio %.2fx\n", drop.change / direct.change,
                drop.undo / direct.undo);
    return 0;
}
