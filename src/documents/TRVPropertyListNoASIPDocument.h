#pragma once
// A property-list document for a file the user may not write: it saves only when asked, always
// through the privileged writer (the user gives administrator credentials each time), never
// autosaves, keeps no drafts and hands nothing to the preferences service.

#include "documents/TRVPropertyListDocument.h"

namespace orv {

class TRVPropertyListNoASIPDocument : public TRVPropertyListDocument {
    Q_OBJECT
public:
    explicit TRVPropertyListNoASIPDocument(QObject* parent = nullptr);

    // "com.apple.xml-property-list" <-> "com.apple.xml-property-list-protected".
    static QString protectedFileTypeForFileType(const QString& type);
    // The part before the first "-protected"; a type without it unchanged.
    static QString fileTypeForProtectedFileType(const QString& type);

    bool autosavesInPlace() const override { return false; }
    bool autosavesDrafts() const override { return false; }
    bool validateUserInterfaceItem(Action action) const override;
    std::optional<QByteArray> dataOfType(const QString& type, TRVError* error) override;
    bool writeSafelyToURL(const std::filesystem::path& url, const QString& type, SaveOperation operation,
                          TRVError* error) override;
    using TRVPropertyListDocument::writeToURL;
    bool writeToURL(const std::filesystem::path& url, const QString& type, TRVError* error) override;
    void checkWritePermissionsForPermanentDocumentURL(const std::filesystem::path& url) override;

protected:
    const char* className() const override { return "TRVPropertyListNoASIPDocument"; }
    bool usesConversionAndPreferencesService() const override { return false; }
};

}  // namespace orv
