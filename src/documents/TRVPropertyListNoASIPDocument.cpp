#include "documents/TRVPropertyListNoASIPDocument.h"

#include "platform/TRVPrivilegedFileWriter.h"

namespace orv {

namespace {

const QString kProtectedSuffix = QStringLiteral("-protected");

}  // namespace

TRVPropertyListNoASIPDocument::TRVPropertyListNoASIPDocument(QObject* parent) : TRVPropertyListDocument(parent) {}

QString TRVPropertyListNoASIPDocument::protectedFileTypeForFileType(const QString& type) {
    return type + kProtectedSuffix;
}

QString TRVPropertyListNoASIPDocument::fileTypeForProtectedFileType(const QString& type) {
    const qsizetype at = type.indexOf(kProtectedSuffix);
    return at < 0 ? type : type.left(at);
}

bool TRVPropertyListNoASIPDocument::validateUserInterfaceItem(Action action) const {
    // Saving is always possible: the file on disk may need the administrator's write anyway.
    if (action == Action::Save)
        return true;
    return TRVPropertyListDocument::validateUserInterfaceItem(action);
}

std::optional<QByteArray> TRVPropertyListNoASIPDocument::dataOfType(const QString& type, TRVError* error) {
    return TRVPropertyListDocument::dataOfType(fileTypeForProtectedFileType(type), error);
}

bool TRVPropertyListNoASIPDocument::writeSafelyToURL(const std::filesystem::path& url, const QString& type,
                                                     SaveOperation, TRVError* error) {
    return writeToURL(url, type, error);
}

bool TRVPropertyListNoASIPDocument::writeToURL(const std::filesystem::path& url, const QString& type, TRVError* error) {
    std::optional<QByteArray> data = dataOfType(type, error);
    if (!data)
        return false;
    std::unique_ptr<TRVPrivilegedFileWriter> writer = TRVPrivilegedFileWriter::init();
    bool written = false;
    if (writer) {
        writer->setFileURL(url);
        writer->setFileContents(data->toStdString());
        written = writer->updateFile();
    }
    if (written)
        return true;
    if (error) {
        TRVError failure{kOrvendalErrorDomain, kTRVProtectedWriteError, {}};
        failure.userInfo[kLocalizedDescriptionKey] =
            tr("The protected document could not be saved successfully.").toStdString();
        failure.userInfo[kLocalizedFailureReasonKey] =
            tr("The write operation on the protected file failed.").toStdString();
        failure.userInfo[kLocalizedRecoverySuggestionKey] =
            tr("Please verify that the destination folder is capable of supporting write operations and that you "
               "are providing administrator credentials which allow you to override permission settings.")
                .toStdString();
        *error = std::move(failure);
    }
    return false;
}

void TRVPropertyListNoASIPDocument::checkWritePermissionsForPermanentDocumentURL(const std::filesystem::path&) {}

}  // namespace orv
