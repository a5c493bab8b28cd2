/*
 * Test scaffolding for the document layer. LinesDocument is a minimal document whose contents are
 * a list of text lines behind a six-byte header, with switches that make its writes fail or hand
 * the document over. WidgetWindowController gives it a real widget window that stores a zoom value
 * for restoration. DocumentFixture builds a TRVDocumentController for each test and registers both
 * test types with factories that read the fixture's autosavesInPlace and withWindows flags when
 * each document is created. It also installs a sniffer that picks the type from a file's first six
 * bytes, and wires scripted alerts and panels plus a drafts folder inside a temporary directory,
 * so tests set the flags, drive the controller and check files with readText and folderEntries.
 */
#pragma once
// A tiny document class (lines of text) and a fixture with a document controller whose alerts and
// panels are scripted, in a temporary folder.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUndoCommand>
#include <QUndoStack>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "documents/AlertPresenter.h"
#include "documents/FilePanelPresenter.h"
#include "documents/TRVDocument.h"
#include "documents/TRVDocumentController.h"
#include "documents/WindowController.h"
#include "platform/Log.h"

namespace orv::testing {

namespace fs = std::filesystem;

// Two file types told apart by their first line; the shout type keeps its lines in capitals.
inline const QString kLinesType = QStringLiteral("org.orvendal.test.lines");
inline const QString kShoutType = QStringLiteral("org.orvendal.test.shout");

class LinesDocument : public TRVDocument {
public:
    // One recorded writeToURL call; originalContentsURL is the original argument exactly as it was
    // passed.
    struct Write {
        fs::path url;
        QString type;
        SaveOperation operation;
        fs::path originalContentsURL;
    };

    // The document's contents without the header line, so ["a","b"] is saved as the file
    // "LINES\na\nb".
    QStringList lines;
    // Returned by autosavesInPlace; the fixture copies its own flag in when the factory creates
    // the document, so changing the fixture flag later does not reach documents already open.
    bool inPlace = false;
    std::optional<TRVError> failWrite;  // writeToURL answers it
    int failWriteErrno = 0;             // writeToURL fails as the system would on the file it got
    std::optional<TRVError> failData;   // dataOfType answers it
    bool handOver = false;              // writeToURL closes the document instead of writing
    // Every writeToURL call in order, recorded before any scripted failure or hand-over, so failed
    // writes are listed too.
    std::vector<Write> writes;

    bool autosavesInPlace() const override { return inPlace; }

    // Either header is accepted whatever type is asked for, so a shout file read this way keeps
    // its capitals; anything else fails with a corrupt-file error described as "not lines".
    bool readFromData(const QByteArray& data, const QString&, TRVError* error) override {
        QString text = QString::fromUtf8(data);
        if (!text.startsWith(QStringLiteral("LINES\n")) && !text.startsWith(QStringLiteral("SHOUT\n"))) {
            if (error)
                *error =
                    TRVError{kCocoaErrorDomain, kFileReadCorruptFileError, {{kLocalizedDescriptionKey, "not lines"}}};
            return false;
        }
        // Drops the six header characters. Text that is only the header becomes an empty list,
        // because splitting an empty string would give one empty line: "LINES\n" gives [],
        // "LINES\na\nb" gives ["a","b"].
        text.remove(0, 6);
        lines = text.isEmpty() ? QStringList{} : text.split(u'\n');
        return true;
    }

    // A scripted failData wins over any type. The shout type capitalises only on the way out:
    // lines ["a","b"] give "SHOUT\nA\nB", while the lines type gives "LINES\na\nb".
    std::optional<QByteArray> dataOfType(const QString& type, TRVError* error) override {
        if (failData) {
            if (error)
                *error = *failData;
            return std::nullopt;
        }
        if (type == kShoutType)
            return ("SHOUT\n" + lines.join(u'\n').toUpper()).toUtf8();
        return ("LINES\n" + lines.join(u'\n')).toUtf8();
    }

    using TRVDocument::writeToURL;
    // Declaring this override would hide the base class's other writeToURL overloads; the
    // using-declaration above keeps them callable.
    bool writeToURL(const fs::path& url, const QString& type, SaveOperation operation, const fs::path& original,
                    TRVError* error) override {
        writes.push_back({url, type, operation, original});
        // handOver closes the document and reports success with nothing written, so the caller
        // finds the document gone after a successful write.
        if (handOver) {
            close();
            return true;
        }
        // failWrite is used over failWriteErrno when both are set; the errno error is built for
        // the url received, which may be a temporary file rather than the document's own path.
        if (failWrite || failWriteErrno) {
            if (error)
                *error = failWrite ? *failWrite : fileWriteError(failWriteErrno, url);
            return false;
        }
        return TRVDocument::writeToURL(url, type, operation, original, error);
    }

    // Both types are offered for every save operation, so Save As panels list two choices.
    QStringList writableTypesForSaveOperation(SaveOperation) const override { return {kLinesType, kShoutType}; }

    // One undoable edit.
    void append(const QString& line) {
        // QUndoStack::push runs redo at once, so the line is appended immediately; undo removes
        // the last line, which is right as long as commands are undone in stack order. The command
        // keeps a raw pointer to the document and must not outlive it.
        struct Append : QUndoCommand {
            Append(LinesDocument* d, QString l) : QUndoCommand(QStringLiteral("Append")), doc(d), line(std::move(l)) {}
            void redo() override { doc->lines.append(line); }
            void undo() override { doc->lines.removeLast(); }
            LinesDocument* doc;
            QString line;
        };
        undoManager()->push(new Append(this, line));
    }
};

// A real (offscreen) window, to close through its close button.
class WidgetWindowController : public WindowController {
public:
    WidgetWindowController() : widget_(std::make_unique<QWidget>()) {}
    QWidget* window() const override { return widget_.get(); }
    QString windowRestorationIdentifier() const override { return QStringLiteral("LinesWindow"); }
    // Only the zoom is saved, under "Zoom"; restoreState falls back to 100 when the key is
    // missing, so an entry without state restores the default.
    void encodeRestorableState(QVariantMap& state) const override { state[QStringLiteral("Zoom")] = zoom; }
    void restoreState(const QVariantMap& state) override { zoom = state.value(QStringLiteral("Zoom"), 100).toInt(); }

    int zoom = 100;

private:
    std::unique_ptr<QWidget> widget_;
};

// Reads the whole file as raw bytes; a missing file gives an empty string rather than an error.
inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeText(const fs::path& path, const std::string& text) {
    // Creates or truncates the file; binary mode keeps "\n" as written, so the headers stay
    // exactly six bytes on any platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Processes events until the condition holds or a second has passed.
inline bool waitUntil(const std::function<bool()>& condition) {
    // The condition is checked before any events are processed, so a condition already true
    // returns at once; otherwise events are pumped in slices of at most 10 ms until 1000 ms have
    // passed, and false tells the caller to fail.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline void deletePostedObjects() {
    // Delivers pending deleteLater requests now; tests call it before checking that a QPointer to
    // a closed document has become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class DocumentFixture : public ::testing::Test {
protected:
    // Each type gets a display name and one extension. The factories capture this and read
    // autosavesInPlace and withWindows at creation time, so tests set them before opening; without
    // windows the window factory yields nullptr.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        dir = fs::path(folder_.path().toStdString());
        controller = std::make_unique<TRVDocumentController>();
        for (const QString& type : {kLinesType, kShoutType}) {
            controller->registerDocumentType({type,
                                              type == kLinesType ? QStringLiteral("Lines") : QStringLiteral("Shout"),
                                              {type == kLinesType ? QStringLiteral("lines") : QStringLiteral("shout")},
                                              [this] {
                                                  auto document = std::make_unique<LinesDocument>();
                                                  document->inPlace = autosavesInPlace;
                                                  return document;
                                              },
                                              [this](TRVDocument&) -> std::unique_ptr<WindowController> {
                                                  if (!withWindows)
                                                      return nullptr;
                                                  return std::make_unique<WidgetWindowController>();
                                              }});
        }
        // Reads the whole file but compares only its first six bytes, and substr copes with
        // shorter files. Unknown content gives an empty type with a corrupt-file error whose
        // description becomes the alert text tests look for.
        controller->setContentTypeSniffer([](const fs::path& file, TRVError* error) -> QString {
            const std::string head = readText(file).substr(0, 6);
            if (head == "LINES\n")
                return kLinesType;
            if (head == "SHOUT\n")
                return kShoutType;
            if (error)
                *error = TRVError{kCocoaErrorDomain,
                                  kFileReadCorruptFileError,
                                  {{kLocalizedDescriptionKey, "The file is no lines file."}}};
            return {};
        });
        controller->setAlertPresenter(&alerts);
        controller->setFilePanelPresenter(&panels);
        controller->setDraftsFolder(dir / "Drafts");
        controller->setAutosavingDelay(0);
    }

    void TearDown() override {
        // The controller goes first, while the alert and panel presenters it was given still
        // exist; then the objects it scheduled for deletion are destroyed.
        controller.reset();
        deletePostedObjects();
    }

    // Creates or overwrites a file in the temporary folder and returns its path.
    fs::path file(const std::string& name, const std::string& contents) {
        fs::path path = dir / name;
        writeText(path, contents);
        return path;
    }

    LinesDocument* open(const fs::path& path) {
        TRVError error;
        // The cast holds because the registered factories create LinesDocument or a subclass; a
        // failed open is reported with the error text, but nullptr is returned so the test goes
        // on.
        auto* document = static_cast<LinesDocument*>(controller->openDocumentWithContentsOfURL(path, false, &error));
        EXPECT_NE(document, nullptr) << error.description();
        return document;
    }

    LinesDocument* untitled() {
        return static_cast<LinesDocument*>(controller->openUntitledDocumentAndDisplay(false, nullptr));
    }

    // Another program rewrites the file; its date moves on by a minute so the change shows even
    // on file systems with coarse timestamps.
    void changeOutside(const fs::path& path, const std::string& contents) {
        // The new time is one minute after the previous one rather than now, so it always differs
        // from the date the document recorded.
        const auto before = fs::last_write_time(path);
        writeText(path, contents);
        fs::last_write_time(path, before + std::chrono::minutes(1));
    }

    std::vector<std::string> folderEntries(const fs::path& folder) const {
        std::vector<std::string> names;
        std::error_code ec;
        // The error_code overload makes a missing folder give an empty list instead of throwing;
        // names are sorted so tests can compare lists.
        for (const auto& entry : fs::directory_iterator(folder, ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    ScriptedAlertPresenter alerts;
    ScriptedFilePanelPresenter panels;
    std::unique_ptr<TRVDocumentController> controller;
    // Read by the factories only when a document is created.
    bool autosavesInPlace = false;
    bool withWindows = false;

private:
    QTemporaryDir folder_;
};

}  // namespace orv::testing
