#include "documents/FilePanelPresenter.h"

#include <QFileDialog>
#include <memory>

#include "documents/PathText.h"

namespace orv {

namespace {

QString nameFilter(const FileTypeChoice& choice) {
    QStringList patterns;
    for (const QString& extension : choice.extensions)
        patterns << QStringLiteral("*.") + extension;
    if (patterns.isEmpty())
        patterns << QStringLiteral("*");
    return QStringLiteral("%1 (%2)").arg(choice.description, patterns.join(u' '));
}

}  // namespace

void FileDialogPanelPresenter::runSavePanel(const SavePanelRequest& request,
                                            std::function<void(std::optional<SavePanelResult>)> done) {
    auto* dialog = new QFileDialog(request.window, request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(request.window ? Qt::WindowModal : Qt::ApplicationModal);
    if (!request.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
    QStringList filters;
    for (const FileTypeChoice& choice : request.types)
        filters << nameFilter(choice);
    dialog->setNameFilters(filters);
    auto suffixFor = [types = request.types](const QString& filter) {
        for (const FileTypeChoice& choice : types)
            if (nameFilter(choice) == filter && !choice.extensions.isEmpty())
                return choice.extensions.front();
        return QString();
    };
    for (const FileTypeChoice& choice : request.types)
        if (choice.type == request.selectedType)
            dialog->selectNameFilter(nameFilter(choice));
    dialog->setDefaultSuffix(suffixFor(dialog->selectedNameFilter()));
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog, suffixFor](const QString& filter) { dialog->setDefaultSuffix(suffixFor(filter)); });
    if (!request.directory.empty())
        dialog->setDirectory(pathText(request.directory));
    dialog->selectFile(request.suggestedName);

    auto callback = std::make_shared<std::function<void(std::optional<SavePanelResult>)>>(std::move(done));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, callback, types = request.types](int result) {
        std::optional<SavePanelResult> answer;
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            answer = SavePanelResult{pathFromText(dialog->selectedFiles().front()), {}};
            for (const FileTypeChoice& choice : types)
                if (nameFilter(choice) == dialog->selectedNameFilter())
                    answer->type = choice.type;
            if (answer->type.isEmpty() && !types.empty())
                answer->type = types.front().type;
        }
        if (*callback)
            (*callback)(std::move(answer));
    });
    if (request.window)
        dialog->open();
    else
        dialog->show();  // open() would make it window-modal
}

void FileDialogPanelPresenter::runOpenPanel(const OpenPanelRequest& request,
                                            std::function<void(std::vector<std::filesystem::path>)> done) {
    auto* dialog = new QFileDialog(request.window, request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Files are opened by what they hold, so the panel offers every file unless told otherwise.
    dialog->setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.types.empty()) {
        QStringList filters;
        for (const FileTypeChoice& choice : request.types)
            filters << nameFilter(choice);
        dialog->setNameFilters(filters);
    }
    dialog->setWindowModality(request.window ? Qt::WindowModal : Qt::ApplicationModal);
    if (!request.directory.empty())
        dialog->setDirectory(pathText(request.directory));
    auto callback = std::make_shared<std::function<void(std::vector<std::filesystem::path>)>>(std::move(done));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, callback, types = request.types](int result) {
        // A name typed into the panel passes its filters by; it still has to be of an offered kind.
        auto offered = [&types](const QString& file) {
            if (types.empty())
                return true;
            for (const FileTypeChoice& choice : types)
                for (const QString& extension : choice.extensions)
                    if (file.endsWith(QStringLiteral(".") + extension, Qt::CaseInsensitive))
                        return true;
            return false;
        };
        std::vector<std::filesystem::path> paths;
        if (result == QDialog::Accepted)
            for (const QString& file : dialog->selectedFiles())
                if (offered(file))
                    paths.push_back(pathFromText(file));
        if (*callback)
            (*callback)(std::move(paths));
    });
    if (request.window)
        dialog->open();
    else
        dialog->show();  // open() would make it window-modal
}

void ScriptedFilePanelPresenter::runSavePanel(const SavePanelRequest& request,
                                              std::function<void(std::optional<SavePanelResult>)> done) {
    saveRequests_.push_back(request);
    std::optional<SavePanelResult> answer;
    if (!saveAnswers_.empty()) {
        answer = std::move(saveAnswers_.front());
        saveAnswers_.pop_front();
    }
    if (done)
        done(std::move(answer));
}

void ScriptedFilePanelPresenter::runOpenPanel(const OpenPanelRequest& request,
                                              std::function<void(std::vector<std::filesystem::path>)> done) {
    openRequests_.push_back(request);
    std::vector<std::filesystem::path> answer;
    if (!openAnswers_.empty()) {
        answer = std::move(openAnswers_.front());
        openAnswers_.pop_front();
    }
    if (done)
        done(std::move(answer));
}

}  // namespace orv
