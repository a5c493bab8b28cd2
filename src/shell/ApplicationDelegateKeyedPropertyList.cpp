// The delegate's keyed property-list commands: the key from the settings, the two File menu
// commands, export of the current document and import of keyed files as new documents.

#include <QAction>
#include <QApplication>
#include <QChar>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <utility>

#include "documents/FilePanelPresenter.h"
#include "documents/PathText.h"
#include "documents/TRVDocumentController.h"
#include "documents/TRVPropertyListDocument.h"
#include "editor/ApplicationMenuActions.h"
#include "engine/SettingsStore.h"
#include "platform/AtomicFile.h"
#include "shell/ApplicationDelegate.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kKeyedPropertyListSettingKey = "TRVKeyEPList";

FileTypeChoice keyedPropertyListType() {
    return FileTypeChoice{QString::fromLatin1(kKeyedPropertyListExtension),
                          ApplicationDelegate::tr("Keyed property list"),
                          {QString::fromLatin1(kKeyedPropertyListExtension)}};
}

}  // namespace

void ApplicationDelegate::setupKeyedPropertyList() {
    const std::optional<PlistValue> setting =
        SettingsStore::standardUserDefaults().objectForKey(kKeyedPropertyListSettingKey);
    if (!setting)
        return;
    keyedPropertyListEnabled_ = true;
    // Any other form of the setting still offers the commands, with the zero key.
    if (setting->kind() == PlistValue::Kind::Data && setting->dataValue().size() == keyedPropertyListKey_.size())
        std::copy(setting->dataValue().begin(), setting->dataValue().end(), keyedPropertyListKey_.begin());

    ApplicationMenuActions& actions = ApplicationMenuActions::shared();
    actions.importKeyedPropertyList = new QAction(tr("Import keyed property list%1").arg(QChar(0x2026)), this);
    connect(actions.importKeyedPropertyList, &QAction::triggered, this, &ApplicationDelegate::importKeyedPropertyList);
    actions.exportKeyedPropertyList = new QAction(tr("Export keyed property list%1").arg(QChar(0x2026)), this);
    connect(actions.exportKeyedPropertyList, &QAction::triggered, this, &ApplicationDelegate::exportKeyedPropertyList);
}

std::optional<QByteArray> ApplicationDelegate::keyedDataForData(const QByteArray& bytes, bool encode) const {
    const std::optional<std::string> out = orv::keyedDataForData(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), encode, keyedPropertyListKey_);
    if (!out)
        return std::nullopt;
    return QByteArray::fromStdString(*out);
}

void ApplicationDelegate::beep() const {
    if (beeper_)
        beeper_();
    else
        QApplication::beep();
}

void ApplicationDelegate::exportKeyedPropertyList() {
    auto* document =
        documentController_ ? qobject_cast<TRVPropertyListDocument*>(documentController_->currentDocument()) : nullptr;
    if (!document) {
        beep();
        return;
    }
    TRVError error;
    const std::optional<QByteArray> data = document->dataOfType(QString::fromLatin1(kBinaryPropertyListType), &error);
    // An empty document has nothing to write; the user learns why nothing is offered to save.
    if (!data) {
        document->presentError(error);
        return;
    }
    const std::optional<QByteArray> keyed = keyedDataForData(*data, true);
    if (!keyed)
        return;

    SavePanelRequest request;
    request.title = tr("Export keyed property list");
    request.prompt = tr("Export");
    const QString baseName =
        document->fileURL().empty() ? document->displayName() : pathText(document->fileURL().stem());
    request.suggestedName = baseName + QLatin1Char('.') + QString::fromLatin1(kKeyedPropertyListExtension);
    request.types = {keyedPropertyListType()};
    request.selectedType = request.types.front().type;
    if (!document->fileURL().empty())
        request.directory = document->fileURL().parent_path();
    request.window = document->windowForSheet();
    QPointer<ApplicationDelegate> self(this);
    QPointer<TRVPropertyListDocument> target(document);
    document->filePanelPresenter().runSavePanel(
        request, [self, target, bytes = *keyed](std::optional<SavePanelResult> result) {
            if (!result || result->path.empty())
                return;
            // The panel takes any name typed; the file is of one kind only.
            fs::path file = result->path;
            if (file.extension() != std::string(".") + kKeyedPropertyListExtension)
                file += std::string(".") + kKeyedPropertyListExtension;
            const FileResult written =
                writeFileAtomically(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            if (written)
                return;
            TRVError failure = TRVDocument::fileWriteError(written.errnoValue ? written.errnoValue : EIO, file);
            // A refusal without a system error (a device or a pipe of that name) says why in its own words.
            if (!written.errnoValue && !written.reason.empty())
                failure.userInfo[kLocalizedFailureReasonKey] = written.reason;
            if (target)
                target->presentError(failure);
            else if (self && self->documentController_)
                self->documentController_->presentError(failure);
        });
}

void ApplicationDelegate::importKeyedPropertyList() {
    if (!documentController_)
        return;
    OpenPanelRequest request;
    request.title = tr("Import keyed property list");
    request.allowsMultipleSelection = true;
    request.types = {keyedPropertyListType()};
    QPointer<ApplicationDelegate> self(this);
    documentController_->filePanelPresenter().runOpenPanel(request, [self](std::vector<fs::path> files) {
        if (self && !files.empty())
            self->importKeyedPropertyListFiles(std::move(files));
    });
}

void ApplicationDelegate::importKeyedPropertyListFiles(std::vector<fs::path> files) {
    QPointer<ApplicationDelegate> self(this);
    // As in openFilesToOpen: the step holds itself weakly, and a waiting alert's callback keeps
    // it while the user answers.
    auto next = std::make_shared<std::function<void(std::size_t)>>();
    std::weak_ptr<std::function<void(std::size_t)>> weakNext = next;
    *next = [self, files = std::move(files), weakNext](std::size_t i) {
        if (!self || !self->documentController_ || i >= files.size())
            return;
        auto next = weakNext.lock();
        if (!next)
            return;
        TRVDocumentController& controller = *self->documentController_;
        const fs::path& file = files[i];
        auto goOn = [next, i] { (*next)(i + 1); };

        std::string bytes;
        if (const FileResult read = readWholeFile(file, bytes); !read) {
            // Unreadable files are passed over; one too large to read at all is named, since
            // it was chosen and will never open.
            if (read.errnoValue == 0 && read.reason != kNotARegularFileReason) {
                TRVError error = TRVDocument::fileReadError(EFBIG, file);
                error.userInfo[kLocalizedFailureReasonKey] =
                    tr("The file is %1.").arg(QString::fromStdString(read.reason)).toStdString();
                controller.presentError(error, goOn);
                return;
            }
            goOn();
            return;
        }
        const std::optional<QByteArray> plain = self->keyedDataForData(QByteArray::fromStdString(bytes), false);
        if (!plain) {  // an empty file
            goOn();
            return;
        }
        TRVError error;
        // Read before its window is made, so that the window shows the notice of a readable
        // substitute as it does for a file.
        TRVDocument* document = controller.openUntitledDocumentAndDisplay(false, &error);
        if (!document) {
            controller.presentError(error, goOn);
            return;
        }
        const bool read = document->readFromData(*plain, QString::fromLatin1(kBinaryPropertyListType), &error);
        if (document->windowControllers().empty())
            document->makeWindowControllers();
        document->showWindows();
        // A wrong key reads as no property list (error 103); the empty document stays open.
        if (!read) {
            document->presentError(error, goOn);
            return;
        }
        goOn();
    };
    (*next)(0);
}

}  // namespace orv
