// Deleting many entries through the multiple-deletion sheet against removing the same entries
// through the document's editing operations, and undoing each.
//
//   QT_QPA_PLATFORM=offscreen build/bench/editor_multidelete [ENTRIES] [RUNS]
//
// A generated array and dictionary of ENTRIES (10,000) strings are opened in the editor as the
// application opens them; the window is shown (offscreen), so the outline follows every change.
// "sheet" opens the sheet on the container, chooses the rows (all of them, or every other one)
// and presses Delete; "document" removes the same entries by index path with
// removeSubtreeFromPropertyListAtIndexPath as one user action. Undo is one step in both. Best
// of RUNS (3) each.

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QUndoStack>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "documents/AlertPresenter.h"
#include "documents/TRVDocumentController.h"
#include "documents/TRVPropertyListDocument.h"
#include "editor/TRVMultiDeletionSheetController.h"
#include "editor/TRVPropertyListWindowController.h"

namespace {

using namespace orv;

struct Times {
    double remove = 1e9;
    double undo = 1e9;
};

std::string generated(bool dictionary, int entries) {
    std::string body = dictionary ? "<dict>" : "<array>";
    for (int i = 0; i < entries; ++i) {
        if (dictionary)
            body += "<key>key " + std::to_string(i) + "</key>";
        body += "<string>value " + std::to_string(i) + "</string>";
    }
    body += dictionary ? "</dict>" : "</array>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

double seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// One run: open the file, remove every `step`-th entry one way, undo, close.
void run(const std::string& file, int entries, int step, bool throughSheet, Times& best) {
    TRVDocumentController controller;
    ScriptedAlertPresenter alerts;
    controller.setAlertPresenter(&alerts);
    controller.setAutosavingDelay(0);
    TRVPropertyListWindowController::registerDocumentTypes(controller);
    TRVError error;
    auto* document =
        qobject_cast<TRVPropertyListDocument*>(controller.openDocumentWithContentsOfURL(file, true, &error));
    if (!document) {
        std::fprintf(stderr, "cannot open %s: %s\n", file.c_str(), error.description().c_str());
        std::exit(1);
    }
    auto* window = static_cast<TRVPropertyListWindowController*>(document->windowControllers().front());
    window->showWindow();
    QCoreApplication::processEvents();
    window->setSelectionIndexPath({0});

    QElapsedTimer timer;
    timer.start();
    if (throughSheet) {
        window->deleteMultipleItems();
        TRVMultiDeletionSheetController* sheet = window->multiDeletionSheetController();
        QTableView* table = sheet->containerNodeTable();
        QItemSelection rows;
        for (int i = 0; i < entries; i += step)
            rows.select(table->model()->index(i, 0), table->model()->index(i, 2));
        table->selectionModel()->select(rows, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        sheet->deleteButton()->click();
    } else {
        document->beginUndoGrouping(QStringLiteral("Delete Entries"));
        int removed = 0;
        for (int i = 0; i < entries; i += step)
            document->removeSubtreeFromPropertyListAtIndexPath({0, static_cast<std::uint64_t>(i - removed++)});
        document->endUndoGrouping();
    }
    best.remove = std::min(best.remove, seconds(timer));
    const std::uint64_t left = document->propertyListRoot()->countOfChildren();
    if (left != static_cast<std::uint64_t>(entries - (entries + step - 1) / step)) {
        std::fprintf(stderr, "%llu entries left\n", static_cast<unsigned long long>(left));
        std::exit(1);
    }
    timer.restart();
    document->undoManager()->undo();
    best.undo = std::min(best.undo, seconds(timer));
    if (document->propertyListRoot()->countOfChildren() != static_cast<std::uint64_t>(entries)) {
        std::fprintf(stderr, "undo did not restore the entries\n");
        std::exit(1);
    }
    document->close();
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir dir;
    std::printf("%-10s %-12s %-9s %10s %10s\n", "container", "rows", "path", "delete s", "undo s");
    for (bool dictionary : {false, true}) {
        const std::string file = dir.filePath(dictionary ? "dict.plist" : "array.plist").toStdString();
        std::ofstream(file, std::ios::binary) << generated(dictionary, entries);
        for (int step : {1, 2}) {
            for (bool throughSheet : {true, false}) {
                Times best;
                for (int i = 0; i < runs; ++i)
                    run(file, entries, step, throughSheet, best);
                std::printf("%-10s %-12s %-9s %10.3f %10.3f\n", dictionary ? "dictionary" : "array",
                            step == 1 ? "all" : "every other", throughSheet ? "sheet" : "document", best.remove,
                            best.undo);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
