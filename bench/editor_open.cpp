// Opening a big file in the editor against reading it with the codec alone.
//
//   QT_QPA_PLATFORM=offscreen build/bench/editor_open FILE [RUNS]
//
// "codec" reads the file and parses it (TRVPropertyListSerialization); "editor" opens it as the
// application does, through the document controller: the document reads and parses it and builds
// its node tree, its window sets the tree into the outline's item model and sort proxy, expands
// the root, and the window is painted offscreen. Best of RUNS (3) each; the goal is
// editor <= 2 x codec. Then a search for text the file does not hold, through the window's find
// bar: the first builds the list of keys and values, a second reuses it.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "documents/AlertPresenter.h"
#include "documents/TRVDocument.h"
#include "documents/TRVDocumentController.h"
#include "editor/TRVPropertyListWindowController.h"
#include "editor/TRVTextFinder.h"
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

struct FindTimes {
    double first = 0;
    double again = 0;
};

double editorRun(const char* path, FindTimes* find = nullptr) {
    TRVDocumentController controller;
    ScriptedAlertPresenter alerts;
    controller.setAlertPresenter(&alerts);
    controller.setAutosavingDelay(0);
    TRVPropertyListWindowController::registerDocumentTypes(controller);
    QElapsedTimer timer;
    timer.start();
    TRVError error;
    TRVDocument* document = controller.openDocumentWithContentsOfURL(path, true, &error);
    if (!document) {
        std::fprintf(stderr, "cannot open %s: %s\n", path, error.description().c_str());
        std::exit(1);
    }
    QWidget* window = document->windowControllers().front()->window();
    QImage picture(window->size(), QImage::Format_ARGB32_Premultiplied);
    window->render(&picture);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (find) {
        auto* window = static_cast<TRVPropertyListWindowController*>(document->windowControllers().front());
        window->textFinder()->setSearchString(QStringLiteral("no such text anywhere"));
        for (double* time : {&find->first, &find->again}) {
            timer.restart();
            if (window->textFinder()->findNext(true))
                std::fprintf(stderr, "unexpected match\n");
            *time = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        }
    }
    document->close();
    QCoreApplication::processEvents();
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
    FindTimes find;
    editorRun(argv[1], &find);
    std::printf("file    %s\ncodec   %.3f s\neditor  %.3f s\nratio   %.2f (goal <= 2.00)\n", argv[1], codec, editor,
                editor / codec);
    std::printf("find    %.3f s the first time (builds the list), %.3f s again\n", find.first, find.again);
    return 0;
}
