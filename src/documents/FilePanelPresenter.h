#pragma once
// Open and save panels behind one interface: file dialogs in the application, scripted answers
// in tests.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace orv {

struct FileTypeChoice {
    QString type;            // the document type identifier
    QString description;     // shown in the panel's type menu
    QStringList extensions;  // without dots; the first is added to names typed without one
};

struct SavePanelRequest {
    QString title;
    QString prompt;                   // the confirming button's title; empty: the panel's own
    std::filesystem::path directory;  // where the panel starts; empty: the panel's choice
    QString suggestedName;            // with its extension
    std::vector<FileTypeChoice> types;
    QString selectedType;
    QPointer<QWidget> window;  // window-modal on it when set
};

struct SavePanelResult {
    std::filesystem::path path;  // absolute
    QString type;
};

struct OpenPanelRequest {
    QString title;
    std::filesystem::path directory;
    bool allowsMultipleSelection = true;
    // The only kinds of file offered; empty: every file.
    std::vector<FileTypeChoice> types;
    QPointer<QWidget> window;
};

class FilePanelPresenter {
public:
    virtual ~FilePanelPresenter() = default;
    // done gets none when the user cancels.
    virtual void runSavePanel(const SavePanelRequest& request,
                              std::function<void(std::optional<SavePanelResult>)> done) = 0;
    // done gets no paths when the user cancels.
    virtual void runOpenPanel(const OpenPanelRequest& request,
                              std::function<void(std::vector<std::filesystem::path>)> done) = 0;
};

class FileDialogPanelPresenter final : public FilePanelPresenter {
public:
    void runSavePanel(const SavePanelRequest& request,
                      std::function<void(std::optional<SavePanelResult>)> done) override;
    void runOpenPanel(const OpenPanelRequest& request,
                      std::function<void(std::vector<std::filesystem::path>)> done) override;
};

// Records the requests and answers each at once from its queue; an empty queue cancels.
class ScriptedFilePanelPresenter final : public FilePanelPresenter {
public:
    void answerSave(std::optional<SavePanelResult> result) { saveAnswers_.push_back(std::move(result)); }
    void answerOpen(std::vector<std::filesystem::path> paths) { openAnswers_.push_back(std::move(paths)); }

    void runSavePanel(const SavePanelRequest& request,
                      std::function<void(std::optional<SavePanelResult>)> done) override;
    void runOpenPanel(const OpenPanelRequest& request,
                      std::function<void(std::vector<std::filesystem::path>)> done) override;

    const std::vector<SavePanelRequest>& saveRequests() const { return saveRequests_; }
    const std::vector<OpenPanelRequest>& openRequests() const { return openRequests_; }

private:
    std::deque<std::optional<SavePanelResult>> saveAnswers_;
    std::deque<std::vector<std::filesystem::path>> openAnswers_;
    std::vector<SavePanelRequest> saveRequests_;
    std::vector<OpenPanelRequest> openRequests_;
};

}  // namespace orv
