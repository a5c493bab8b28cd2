#include "documents/TRVPropertyListDocument.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <QTimer>
#include <QUndoStack>
#include <cerrno>

#include "documents/AlertPresenter.h"
#include "documents/PathText.h"
#include "documents/TRVPropertyListNoASIPDocument.h"
#include "documents/WindowController.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "model/TRVPropertyListParser.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/Log.h"
#include "platform/TextCompare.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

PropertyListDocumentServices& sharedServices() {
    static PropertyListDocumentServices services;
    return services;
}

void setError(TRVError* out, TRVError error) {
    if (out)
        *out = std::move(error);
}

TRVError orvendalError(long long code, const QString& description, const QString& reason, const QString& suggestion) {
    TRVError error{kOrvendalErrorDomain, code, {}};
    error.userInfo[kLocalizedDescriptionKey] = description.toStdString();
    error.userInfo[kLocalizedFailureReasonKey] = reason.toStdString();
    error.userInfo[kLocalizedRecoverySuggestionKey] = suggestion.toStdString();
    return error;
}

// True when the value or anything in it is of no property-list kind (a keyed archive's object
// reference), so the tree can only be built with substitutes.
bool holdsValueOfNoKind(const PlistValue& value, int depth = 0) {
    if (depth > 1024)
        return false;
    switch (value.kind()) {
        case PlistValue::Kind::None:
        case PlistValue::Kind::Uid:
            return true;
        case PlistValue::Kind::Array:
            for (const PlistValue& item : *value.arrayValue())
                if (holdsValueOfNoKind(item, depth + 1))
                    return true;
            return false;
        case PlistValue::Kind::Dictionary:
            for (const auto& entry : *value.dictionaryValue())
                if (holdsValueOfNoKind(entry.second, depth + 1))
                    return true;
            return false;
        case PlistValue::Kind::SortedDictionary: {
            const auto& dictionary = *value.sortedDictionaryValue();
            for (const std::string& key : dictionary.keys())
                if (const PlistValue* item = dictionary.objectForKey(key); item && holdsValueOfNoKind(*item, depth + 1))
                    return true;
            return false;
        }
        default:
            return false;
    }
}

// The mark of the platform's keyed archives: a top-level "$archiver" string.
bool isKeyedArchive(const PlistValue& value) {
    const PlistValue* archiver = valueForKey(value, "$archiver");
    return archiver && archiver->kind() == PlistValue::Kind::String;
}

bool isExplicitSave(TRVDocument::SaveOperation operation) {
    return operation == TRVDocument::SaveOperation::Save || operation == TRVDocument::SaveOperation::SaveAs ||
           operation == TRVDocument::SaveOperation::SaveTo;
}

QVariantList variantOfIndexPath(const IndexPath& path) {
    QVariantList list;
    for (auto index : path)
        list << QVariant::fromValue<qulonglong>(index);
    return list;
}

std::optional<IndexPath> indexPathOfVariant(const QVariant& variant) {
    IndexPath path;
    for (const QVariant& item : variant.toList()) {
        bool ok = false;
        const qulonglong index = item.toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        path.push_back(index);
    }
    return path;
}

// Undo recording is off while it lives (reading replaces the root without an undo step).
class UndoSuppression {
public:
    explicit UndoSuppression(int& counter) : counter_(counter) { ++counter_; }
    ~UndoSuppression() { --counter_; }
    UndoSuppression(const UndoSuppression&) = delete;
    UndoSuppression& operator=(const UndoSuppression&) = delete;

private:
    int& counter_;
};

}  // namespace

// --- Life

TRVPropertyListDocument::TRVPropertyListDocument(QObject* parent)
    : TRVDocument(parent), permissionCheckTimer_(new QTimer(this)) {
    permissionCheckTimer_->setObjectName(QStringLiteral("writePermissionCheckTimer"));
    permissionCheckTimer_->setSingleShot(true);
    permissionCheckTimer_->setInterval(1000);
    connect(permissionCheckTimer_, &QTimer::timeout, this,
            [this] { checkWritePermissionsForPermanentDocumentURL(permissionCheckURL_); });

    NotificationCenter& center = NotificationCenter::defaultCenter();
    nodeChanges_ = center.addObserver<TRVPropertyListNodeChangeNotification>(
        [this](const TRVPropertyListNodeChangeNotification& n) { propertyNodeDidChange(n); });
    defaultsChanges_ =
        center.addObserver<UserDefaultsDidChange>([this](const UserDefaultsDidChange& n) { userDefaultsDidChange(n); });
}

TRVPropertyListDocument::~TRVPropertyListDocument() = default;

const PropertyListDocumentServices& TRVPropertyListDocument::services() {
    return sharedServices();
}

PropertyListDocumentServices TRVPropertyListDocument::setServices(PropertyListDocumentServices services) {
    PropertyListDocumentServices previous = std::move(sharedServices());
    sharedServices() = std::move(services);
    return previous;
}

// --- File types

QString TRVPropertyListDocument::fileTypeForPropertyListFormat(std::optional<TRVPropertyListFormat> format) {
    if (!format)
        return {};
    switch (*format) {
        case TRVPropertyListFormat::OpenStep:
            return QString::fromLatin1(kASCIIPropertyListType);
        case TRVPropertyListFormat::XML:
            return QString::fromLatin1(kXMLPropertyListType);
        case TRVPropertyListFormat::Binary:
            return QString::fromLatin1(kBinaryPropertyListType);
    }
    return {};
}

void TRVPropertyListDocument::registerDocumentTypes(TRVDocumentController& controller, WindowFactory makeWindow) {
    struct Entry {
        const char* type;
        QString description;
        bool isProtected;
    };
    const QString xml = tr("XML Property List"), binary = tr("Binary Property List");
    const Entry entries[] = {
        {kXMLPropertyListType, xml, false},
        {kBinaryPropertyListType, binary, false},
        {kASCIIPropertyListType, tr("OpenStep Property List"), false},
        {kPropertyListType, tr("Property List"), false},
        {kXMLPropertyListType, xml, true},
        {kBinaryPropertyListType, binary, true},
    };
    for (const Entry& entry : entries) {
        QString type = QString::fromLatin1(entry.type);
        std::function<std::unique_ptr<TRVDocument>()> makeDocument = [] {
            return std::make_unique<TRVPropertyListDocument>();
        };
        if (entry.isProtected) {
            type = TRVPropertyListNoASIPDocument::protectedFileTypeForFileType(type);
            makeDocument = [] { return std::make_unique<TRVPropertyListNoASIPDocument>(); };
        }
        controller.registerDocumentType({type, entry.description, {QStringLiteral("plist")}, makeDocument, makeWindow});
    }
}

QString TRVPropertyListDocument::typeForContentsOfFile(const fs::path& file, TRVError* error) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        setError(error, fileReadError(errno, file));
        return {};
    }
    char head[64];
    ssize_t n;
    do {
        n = ::read(fd, head, sizeof head);
    } while (n < 0 && errno == EINTR);
    const int readErrno = errno;
    ::close(fd);
    if (n < 0) {
        setError(error, fileReadError(readErrno, file));
        return {};
    }
    std::string_view bytes(head, std::size_t(n));
    if (bytes.substr(0, 6) == "bplist")
        return QString::fromLatin1(kBinaryPropertyListType);
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    while (!bytes.empty() &&
           (bytes.front() == ' ' || bytes.front() == '\t' || bytes.front() == '\r' || bytes.front() == '\n'))
        bytes.remove_prefix(1);
    if (!bytes.empty() && bytes.front() == '<')
        return QString::fromLatin1(kXMLPropertyListType);
    // Whatever else it is, the reader tells: an OpenStep text, an XML file in UTF-16, or the
    // error that the file is no property list.
    if (!bytes.empty() && (bytes.front() == '{' || bytes.front() == '(' || bytes.front() == '"'))
        return QString::fromLatin1(kASCIIPropertyListType);
    return QString::fromLatin1(kPropertyListType);
}

// --- Fields

void TRVPropertyListDocument::setPreferenceDomain(std::optional<PreferenceDomain> domain) {
    const bool changed = domain.has_value() != preferenceDomain_.has_value() ||
                         (domain && domain->domainName() != preferenceDomain_->domainName());
    preferenceDomain_ = std::move(domain);
    if (changed)
        emit preferenceDomainChanged();
}

void TRVPropertyListDocument::setShouldBeRefreshed(bool refresh) {
    if (shouldBeRefreshed_ == refresh)
        return;
    shouldBeRefreshed_ = refresh;
    emit shouldBeRefreshedChanged(refresh);
}

PropertyListDocumentWindow* TRVPropertyListDocument::propertyListWindow() const {
    if (auto* window = dynamic_cast<PropertyListDocumentWindow*>(mainWindowController_.data()))
        return window;
    for (WindowController* controller : windowControllers())
        if (auto* window = dynamic_cast<PropertyListDocumentWindow*>(controller))
            return window;
    return nullptr;
}

bool TRVPropertyListDocument::isPresentingPreferenceFile() const {
    const PropertyListDocumentWindow* window = propertyListWindow();
    return window && window->isPresentingPreferenceFile();
}

std::optional<AffectedDomain> TRVPropertyListDocument::updatePreferenceDomain() {
    TRVFileAccessUserDefaults* engine = services().engine();
    std::optional<AffectedDomain> affected;
    if (engine && !fileURL().empty())
        affected = engine->getAffectedDomain(fileURL());
    if (!affected || !propertyListRoot_ || propertyListRoot_->type() != TRVPropertyListValueType::Dictionary) {
        setPreferenceDomain(std::nullopt);
        return affected;
    }
    if (!preferenceDomain_ || preferenceDomain_->domainName() != affected->domain) {
        const TRVWorkspace* workspace = services().applicationWorkspace();
        setPreferenceDomain(workspace ? PreferenceDomain::initForDomainNamed(affected->domain, *engine, *workspace)
                                      : std::nullopt);
    }
    return affected;
}

// --- Reading

bool TRVPropertyListDocument::readFromFileWrapper(const fs::path& file, const QString& type, TRVError* error) {
    if (!TRVDocument::readFromFileWrapper(file, type, error))
        return false;
    const std::string extension = file.extension().string();
    readFileExtension_ = extension.empty() ? QString() : pathText(extension.substr(1));
    return true;
}

bool TRVPropertyListDocument::readFromData(const QByteArray& data, const QString&, TRVError* error) {
    endUndoGrouping();
    setShouldBeRefreshed(false);

    TRVPropertyListFormat format = TRVPropertyListFormat::XML;
    TRVError parseError;
    std::optional<PlistValue> value = TRVPropertyListSerialization::propertyListWithData(
        std::string_view(data.constData(), std::size_t(data.size())), &format, &parseError);
    if (!value) {
        std::string detail = parseError.userInfoValue(kDebugDescriptionKey);
        if (detail.empty())
            detail = parseError.userInfoValue(kLocalizedDescriptionKey);
        if (detail.empty())
            detail = parseError.description();
        setError(error, orvendalError(kTRVPropertyListReadError, tr("The property list file could not be read."),
                                      tr("The property list could not be read."),
                                      tr("It was not possible to read or decode the data from file. The detailed "
                                         "error is description is: %1")
                                          .arg(QString::fromStdString(detail))));
        return false;
    }

    // The tree takes the value apart while it builds, so a big file is not held twice; a value
    // that needs substitutes is built from a copy kept for the notice.
    const bool needsSubstitutes = holdsValueOfNoKind(*value);
    std::shared_ptr<TRVPropertyListNode> root = needsSubstitutes
                                                    ? TRVPropertyListNode::initWithPropertyList(*value, true)
                                                    : TRVPropertyListNode::initWithPropertyList(std::move(*value));
    if (!root) {
        setError(error,
                 orvendalError(kTRVPropertyListUnknownClassError,
                               tr("The property list file contains undocumented features."),
                               tr("The property list contains at least one object of an unexpected class."),
                               tr("Although the structure of the property list file appears to be correct, the file "
                                  "contains objects of an unexpected class not documented by Apple. It is not "
                                  "possible to interpret the contents of this file without data loss.")));
        return false;
    }
    setFileType(fileTypeForPropertyListFormat(format));

    UndoSuppression suppression(suppressUndo_);
    if (!needsSubstitutes) {
        // Binary files keep no key order worth showing; their top level reads best sorted.
        if (format == TRVPropertyListFormat::Binary && root->type() == TRVPropertyListValueType::Dictionary)
            root->sortDictionaryContentByKeysUsingSelector(caseInsensitiveCompare);
        if (propertyListRoot_)
            removeObjectFromPropertyListAtIndex(0);
        insertObject(std::move(root), 0);
        updateChangeCount(ChangeType::Cleared);
        undoManager()->clear();
        return true;
    }

    // A readable substitute: untitled, so that saving cannot replace the file it came from.
    const QString baseName = fileURL().empty() ? displayName() : pathText(fileURL().stem());
    setFileURL({});
    setFileModificationDate(std::nullopt);
    if (propertyListRoot_)
        removeObjectFromPropertyListAtIndex(0);
    insertObject(std::move(root), 0);
    updateChangeCount(ChangeType::Done);
    undoManager()->clear();
    messageForLoadSheet_ =
        isKeyedArchive(*value)
            ? tr("The file '%1' could not be opened because it contains data in macOS archive format mistakenly "
                 "labeled as property list. This document is a readable substitute.")
                  .arg(baseName)
            : tr("The property list file '%1' could not be opened because it contains unknown value types. This "
                 "document is a readable substitute.")
                  .arg(baseName);
    infoForLoadSheet_ =
        tr("A new property list was created where all proprietary values of the original file have "
           "been replaced by strings with text descriptions. This document cannot be used to replace "
           "the original file.");
    return true;
}

bool TRVPropertyListDocument::revertToContentsOfURL(const fs::path& url, const QString& type, TRVError* error) {
    endUndoGrouping();
    return TRVDocument::revertToContentsOfURL(url, type, error);
}

// --- Writing

std::optional<QByteArray> TRVPropertyListDocument::dataOfType(const QString& type, TRVError* error) {
    TRVPropertyListFormat format = TRVPropertyListFormat::XML;
    if (type == QLatin1String(kBinaryPropertyListType)) {
        format = TRVPropertyListFormat::Binary;
    } else if (type != QLatin1String(kXMLPropertyListType) && type != QLatin1String(kPropertyListType)) {
        Log::write(LogLevel::Default,
                   "NOTICE: Document management may have lost type information. We received a request to create "
                   "data of type '" +
                       type.toStdString() + "' which is unsupported, correcting to '" + kPropertyListType + "'.");
    }
    TRVError serializerError;
    const PlistValue plist = propertyListRoot_ ? propertyListRoot_->propertyListRepresentation() : PlistValue();
    bool leftOut = false;
    std::optional<std::string> bytes =
        TRVPropertyListSerialization::dataWithPropertyList(plist, format, &serializerError, &leftOut);
    if (!bytes) {
        setError(error, orvendalError(kTRVPropertyListCreationError, tr("The property list file could not be created."),
                                      tr("The property list could not be created."),
                                      tr("There was an internal error when collecting the data for the property "
                                         "list. The detailed error is description is: %1")
                                          .arg(QString::fromStdString(serializerError.description()))));
        return std::nullopt;
    }
    if (leftOut && !warnedOfLeftOutCharacters_)
        warnOfLeftOutCharacters(plist);
    return QByteArray::fromStdString(*bytes);
}

// The XML form keeps its rule and the save goes ahead; the user hears of it once, not at every
// autosave.
void TRVPropertyListDocument::warnOfLeftOutCharacters(const PlistValue& plist) {
    warnedOfLeftOutCharacters_ = true;
    constexpr int kShown = 3;
    QStringList paths;
    int more = 0;
    for (const auto& changed : TRVPropertyListParser::stringsChangedByXML(plist)) {
        const QString path = QString::fromStdString(changed.keyPath);
        // A key and its string share the path.
        if (!paths.isEmpty() && paths.back() == path)
            continue;
        if (paths.size() < kShown)
            paths << path;
        else
            ++more;
    }
    QString where = paths.join(QStringLiteral(", "));
    if (more > 0)
        where = tr("%1 and %n more", nullptr, more).arg(where);
    AlertRequest request;
    request.messageText =
        tr("Some characters of “%1” cannot be saved in an XML property list and were left out.").arg(displayName());
    request.informativeText =
        tr("XML cannot carry control characters other than tab, line feed and carriage return, nor U+FFFE and "
           "U+FFFF. They were left out of the text at %1. Save as a binary property list to keep them. This "
           "notice is not shown again for this document.")
            .arg(where);
    request.buttons = {tr("OK")};
    request.window = windowForSheet();
    alertPresenter().present(request, [](int) {});
}

void TRVPropertyListDocument::saveToURL(const fs::path& url, const QString& type, SaveOperation operation,
                                        SaveCompletion completion) {
    endUndoGrouping();
    if (!usesConversionAndPreferencesService()) {
        TRVDocument::saveToURL(url, type, operation, std::move(completion));
        return;
    }
    QPointer<TRVPropertyListDocument> self(this);
    TRVDocument::saveToURL(url, type, operation,
                           [self, url, operation, completion](const std::optional<TRVError>& error) {
                               if (!self || !isExplicitSave(operation)) {
                                   completion(error);
                                   return;
                               }
                               if (!error) {
                                   // The saved file is what the service is told about: a copy saved elsewhere must
                                   // not reach the domain of the file the document came from.
                                   TRVFileAccessUserDefaults* engine = services().engine();
                                   if (!self->fileURL().empty() && self->isPresentingPreferenceFile() && engine &&
                                       engine->getAffectedDomain(url))
                                       self->writeToPreferenceSubsystemBasedOnURL(url);
                                   completion(std::nullopt);
                                   return;
                               }
                               if (error->domain == kCocoaErrorDomain && error->code == kFileWriteNoPermissionError &&
                                   services().supportsPrivilegedAccess()) {
                                   self->offerConversion(*error, completion);
                                   return;
                               }
                               completion(error);
                           });
}

void TRVPropertyListDocument::offerConversion(const TRVError& error, SaveCompletion completion) {
    AlertRequest request;
    request.messageText =
        tr("You don't have permission to save the file at the chosen location. Do you like to convert this document "
           "to a version capable of overriding this restriction when providing administrator credentials?");
    request.informativeText =
        tr("Choosing 'yes' will convert the document to a non-autosaving copy. You'll have to save changes manually, "
           "the document won't be updated live, and it won't be possible to return to old versions of the file after "
           "you have saved it. However, when providing administrator credentials, the file can be saved to locations "
           "protected by permission settings.");
    request.buttons = {tr("No"), tr("Yes")};
    request.defaultButton = 0;
    request.escapeButton = 0;
    QPointer<TRVPropertyListDocument> self(this);
    alertPresenter().present(request, [self, error, completion](int button) {
        if (!self) {
            completion(error);
            return;
        }
        if (button != 1) {
            completion(error);
            return;
        }
        self->convertToProtectedDocument(error, completion);
    });
}

void TRVPropertyListDocument::convertToProtectedDocument(const TRVError& error, const SaveCompletion& completion) {
    const QString type = fileType().isEmpty() ? QString::fromLatin1(kXMLPropertyListType) : fileType();
    auto converted = std::make_unique<TRVPropertyListNoASIPDocument>();
    converted->setFileType(type);
    TRVError failure;
    std::optional<QByteArray> data = dataOfType(type, &failure);
    if (!data || !converted->readFromData(*data, type, &failure)) {
        completion(failure.domain.empty() ? error : failure);
        return;
    }
    converted->updateChangeCount(ChangeType::ReadOtherContents);
    TRVPropertyListNoASIPDocument* raw = converted.get();
    if (!handOver(std::move(converted))) {
        completion(error);
        return;
    }
    // It has no file yet: saving asks where, once its window is up.
    auto* timer = new QTimer(raw);
    timer->setObjectName(QStringLiteral("saveAfterConversionTimer"));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, raw, [raw, timer] {
        timer->deleteLater();
        raw->saveDocument();
    });
    timer->start(1000);
    completion(std::nullopt);
}

bool TRVPropertyListDocument::handOver(std::unique_ptr<TRVPropertyListNoASIPDocument> document) {
    TRVDocumentController* controller =
        documentController() ? documentController() : TRVDocumentController::sharedDocumentController();
    // Without a controller to keep the new document this one stays.
    if (!controller)
        return false;
    close();
    TRVDocument* added = controller->addDocument(std::move(document));
    added->makeWindowControllers();
    added->showWindows();
    return true;
}

QStringList TRVPropertyListDocument::writableTypesForSaveOperation(SaveOperation) const {
    return {QString::fromLatin1(kXMLPropertyListType), QString::fromLatin1(kBinaryPropertyListType)};
}

bool TRVPropertyListDocument::autosavesInPlace() const {
    return fileType() != QLatin1String(kASCIIPropertyListType);
}

bool TRVPropertyListDocument::watchesFileForOutsideChanges() const {
    const TRVFileAccessUserDefaults* engine = services().engine();
    return !(engine && !fileURL().empty() && engine->getAffectedDomain(fileURL()));
}

AlertRequest TRVPropertyListDocument::unwritableFormQuestion() const {
    AlertRequest request;
    request.messageText =
        tr("“%1” is an OpenStep property list, which can’t be written. Do you want to save it as an XML property "
           "list under a new name?")
            .arg(displayName());
    request.informativeText = tr("The OpenStep file stays as it is. Comments of the OpenStep file are not kept in "
                                 "the XML file.");
    request.buttons = {tr("Save as XML…"), tr("No")};
    request.escapeButton = 1;
    return request;
}

QString TRVPropertyListDocument::formName() const {
    const QString type = fileType();
    if (type == QLatin1String(kBinaryPropertyListType))
        return tr("Binary");
    if (type == QLatin1String(kASCIIPropertyListType))
        return tr("OpenStep");
    return tr("XML");
}

QString TRVPropertyListDocument::fileNameExtensionForType(const QString& type, SaveOperation operation) const {
    // A form this document cannot write came with its own extension (".strings"): a file saved
    // in another form gets the usual one, and so a name of its own.
    if (!readFileExtension_.isEmpty() && fileType() != QLatin1String(kASCIIPropertyListType))
        return readFileExtension_;
    QString extension = TRVDocument::fileNameExtensionForType(type, operation);
    return extension.isEmpty() ? QStringLiteral("plist") : extension;
}

// --- The file address and its permission check

void TRVPropertyListDocument::setFileURL(const fs::path& url) {
    TRVDocument::setFileURL(url);
    if (url.empty() || !services().supportsPrivilegedAccess())
        return;
    permissionCheckURL_ = fileURL();
    permissionCheckTimer_->start();
}

bool TRVPropertyListDocument::isWritableFileAtPath(const fs::path& path) const {
    return ::access(path.c_str(), W_OK) == 0;
}

std::optional<bool> TRVPropertyListDocument::isVolumeReadOnlyAtPath(const fs::path& path) const {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    return (info.f_flag & ST_RDONLY) != 0;
}

bool TRVPropertyListDocument::isImmutableFileAtPath(const fs::path& path) const {
#if defined(__linux__)
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return known && (flags & FS_IMMUTABLE_FL) != 0;
#elif defined(__APPLE__)
    struct stat attributes {};
    return ::stat(path.c_str(), &attributes) == 0 && (attributes.st_flags & (UF_IMMUTABLE | SF_IMMUTABLE)) != 0;
#else
    (void)path;
    return false;
#endif
}

bool TRVPropertyListDocument::isPathOfferedForPrivilegedReopening(const fs::path& path) {
    std::vector<std::string> components;
    for (const fs::path& component : path)
        if (!component.empty())
            components.push_back(component.string());
    if (components.size() < 3 || components.front() != "/")
        return false;
    const std::string& second = components[1];
    if (second.rfind(".DocumentRevisions", 0) == 0 || second.rfind(".vol", 0) == 0)
        return false;
    return components[components.size() - 2] != "com.apple.documentVersions";
}

void TRVPropertyListDocument::checkWritePermissionsForPermanentDocumentURL(const fs::path& url) {
    bool visible = false;
    for (WindowController* controller : windowControllers())
        visible = visible || controller->isWindowVisible();
    if (!visible || url.empty() || !url.is_absolute())
        return;
    if (isWritableFileAtPath(url))
        return;
    struct stat attributes {};
    if (::lstat(url.c_str(), &attributes) != 0)
        return;
    fs::path path = url;
    if (S_ISLNK(attributes.st_mode)) {
        std::error_code ec;
        fs::path resolved = fs::canonical(url, ec);
        if (ec || resolved.empty() || ::stat(resolved.c_str(), &attributes) != 0)
            return;
        path = resolved;
    }
    const std::optional<bool> readOnlyVolume = isVolumeReadOnlyAtPath(path);
    if (!readOnlyVolume || *readOnlyVolume)
        return;
    if (isImmutableFileAtPath(path))
        return;
    if (!isPathOfferedForPrivilegedReopening(path))
        return;

    AlertRequest request;
    request.messageText =
        tr("You cannot make changes to this file. Do you like to reopen it in a mode which allows "
           "you to override permission settings as administrative user?");
    request.informativeText =
        tr("When you provide administrator credentials, the application could try to override permission settings. "
           "In this special mode of operation, you'll have to save changes manually, however. The document won't be "
           "updated live and it won't be possible to return to old versions of the file after you have saved it.");
    request.buttons = {tr("No"), tr("Yes")};
    request.defaultButton = 0;
    request.escapeButton = 0;
    request.window = windowForSheet();
    QPointer<TRVPropertyListDocument> self(this);
    alertPresenter().present(request, [self](int button) {
        if (self && button == 1)
            self->reopenAsProtectedDocument();
    });
}

void TRVPropertyListDocument::reopenAsProtectedDocument() {
    if (fileURL().empty())
        return;
    const fs::path url = fileURL();
    const QString type = TRVPropertyListNoASIPDocument::protectedFileTypeForFileType(fileType());
    auto reopened = std::make_unique<TRVPropertyListNoASIPDocument>();
    reopened->setFileType(type);
    reopened->setFileURL(url);
    const auto date = modificationDateOfFile(url);
    TRVError error;
    if (!reopened->readFromURL(url, type, &error))
        return;
    reopened->setFileModificationDate(date);
    handOver(std::move(reopened));
}

// --- Windows and restoration

void TRVPropertyListDocument::makeWindowControllers() {
    TRVDocument::makeWindowControllers();
    for (WindowController* controller : windowControllers())
        if (dynamic_cast<PropertyListDocumentWindow*>(controller)) {
            mainWindowController_ = controller;
            break;
        }
    PropertyListDocumentWindow* window = propertyListWindow();
    if (window && !messageForLoadSheet_.isEmpty() && !infoForLoadSheet_.isEmpty()) {
        window->enqueueOpeningOfModalSheetWithMessage(messageForLoadSheet_, infoForLoadSheet_);
        messageForLoadSheet_.clear();
        infoForLoadSheet_.clear();
    }
}

void TRVPropertyListDocument::encodeRestorableState(QVariantMap& state) const {
    TRVDocument::encodeRestorableState(state);
    const PropertyListDocumentWindow* window = propertyListWindow();
    if (!window)
        return;
    state[QStringLiteral("SelectedIndexPath")] = variantOfIndexPath(window->selectionIndexPath());
    state[QStringLiteral("SortOrder")] = window->propertyListSortOrder();
    state[QStringLiteral("SortDescriptors")] = window->sortDescriptors();
}

void TRVPropertyListDocument::restoreState(const QVariantMap& state) {
    TRVDocument::restoreState(state);
    PropertyListDocumentWindow* window = propertyListWindow();
    if (!window)
        return;
    if (auto order = state.find(QStringLiteral("SortOrder")); order != state.end()) {
        window->setPropertyListSortOrder(order->toUInt());
        if (order->toUInt() == 1)
            window->setSortDescriptors(state.value(QStringLiteral("SortDescriptors")));
    }
    // The file may have changed since: a selection that names no entry any more is dropped.
    if (auto selection = state.find(QStringLiteral("SelectedIndexPath")); selection != state.end())
        if (auto path = indexPathOfVariant(*selection); path && !path->empty() && propertyListNodeAtIndexPath(*path))
            window->setSelectionIndexPath(*path);
}

void TRVPropertyListDocument::restoreDocumentWindowWithIdentifier(const QString& identifier, const QVariantMap& state,
                                                                  RestoreCompletion completion) {
    TRVFileAccessUserDefaults* engine = services().engine();
    if (!engine || !engine->isCompleteDefaultsAccessPossible()) {
        completion(nullptr, services().resumeRequiresUserDefaultsError());
        return;
    }
    TRVDocument::restoreDocumentWindowWithIdentifier(identifier, state, std::move(completion));
}

}  // namespace orv
