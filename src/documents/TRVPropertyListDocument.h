#pragma once
// The document of every property list the user opens: plain property-list files and the
// preference files of domains alike. It reads any form (keeping the key order of XML), writes XML
// or binary, turns every change of its node tree into an undo step, pushes a domain's values into
// the preferences service after saving, and reacts to outside changes of a domain's file.
//
// Undo: the tree announces each change; the document records the operation that reverses it.
// All changes of one user action (one turn of the event loop) form one undo step, named after
// the last change. Undoing runs the reversing operations, whose own announcements are recorded
// as the redo, and the other way round.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/PropertyListDocumentServices.h"
#include "documents/PropertyListDocumentWindow.h"
#include "documents/TRVDocument.h"
#include "documents/TRVDocumentController.h"
#include "documents/WindowController.h"
#include "engine/PreferenceDomain.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "model/NodeContent.h"
#include "model/PlistReadResult.h"
#include "model/TRVPropertyListNode.h"
#include "platform/NotificationCenter.h"

class QTimer;

namespace orv {

class TRVPropertyListNoASIPDocument;

inline constexpr const char* kXMLPropertyListType = "com.apple.xml-property-list";
inline constexpr const char* kBinaryPropertyListType = "com.apple.binary-property-list";
inline constexpr const char* kASCIIPropertyListType = "com.apple.dt.document.ascii-property-list";
inline constexpr const char* kPropertyListType = "com.apple.property-list";

inline constexpr long long kTRVPropertyListCreationError = 102;
inline constexpr long long kTRVPropertyListReadError = 103;
inline constexpr long long kTRVPropertyListUnknownClassError = 104;
inline constexpr long long kTRVProtectedWriteError = 105;
inline constexpr long long kTRVResumeRequiresUserDefaultsError = 501;

class TRVPropertyListDocument : public TRVDocument {
    Q_OBJECT
public:
    using IndexPath = orv::IndexPath;

    explicit TRVPropertyListDocument(QObject* parent = nullptr);
    ~TRVPropertyListDocument() override;

    // --- What documents of this class take from the application

    static const PropertyListDocumentServices& services();
    // Returns the previous services.
    static PropertyListDocumentServices setServices(PropertyListDocumentServices services);

    // --- File types

    // 1, 100 and 200 give the OpenStep, XML and binary types; anything else none (empty).
    static QString fileTypeForPropertyListFormat(std::optional<TRVPropertyListFormat> format);
    // The plist types and their protected variants, with the given window for every one, in
    // the controller's table (the XML type first, so new documents are XML).
    using WindowFactory = std::function<std::unique_ptr<WindowController>(TRVDocument&)>;
    static void registerDocumentTypes(TRVDocumentController& controller, WindowFactory makeWindow);
    // The sniffer of the document controller: a file is opened by what it holds. Binary and XML
    // property lists are told by their first bytes; anything else is offered to the reader as an
    // OpenStep text, whose error then tells what is wrong with the file.
    static QString typeForContentsOfFile(const std::filesystem::path& file, TRVError* error);

    // --- Fields

    const std::shared_ptr<TRVPropertyListNode>& propertyListRoot() const { return propertyListRoot_; }
    const std::optional<PreferenceDomain>& preferenceDomain() const { return preferenceDomain_; }
    void setPreferenceDomain(std::optional<PreferenceDomain> domain);
    // The extension of the file name last read; empty when none.
    const QString& readFileExtension() const { return readFileExtension_; }
    bool shouldBeRefreshed() const { return shouldBeRefreshed_; }
    void setShouldBeRefreshed(bool refresh);
    // The window the document made (weak); none without windows.
    WindowController* mainWindowController() const { return mainWindowController_; }
    const QString& messageForLoadSheet() const { return messageForLoadSheet_; }
    const QString& infoForLoadSheet() const { return infoForLoadSheet_; }

    // The window's side of the document: the main window, else the first window controller
    // that offers it; none without windows.
    PropertyListDocumentWindow* propertyListWindow() const;
    bool isPresentingPreferenceFile() const;

    // The window's status step for the domain: when the file is a preference file and the root
    // a dictionary, the domain (kept when it has that name already), else none. Answers the
    // engine's reading of the file, or none.
    std::optional<AffectedDomain> updatePreferenceDomain();

    // --- Document hooks

    // Except a document read from an OpenStep file: that form cannot be written, and writing
    // another over it would lose its comments unasked.
    bool autosavesInPlace() const override;
    // Preference files hear of outside changes through the preference engine instead.
    bool watchesFileForOutsideChanges() const override;
    AlertRequest unwritableFormQuestion() const override;
    // "XML", "Binary", "OpenStep" for the form the document was read in (or will be saved in).
    QString formName() const;
    bool readFromFileWrapper(const std::filesystem::path& file, const QString& type, TRVError* error) override;
    bool readFromData(const QByteArray& data, const QString& type, TRVError* error) override;
    std::optional<QByteArray> dataOfType(const QString& type, TRVError* error) override;
    void saveToURL(const std::filesystem::path& url, const QString& type, SaveOperation operation,
                   SaveCompletion completion) override;
    bool revertToContentsOfURL(const std::filesystem::path& url, const QString& type, TRVError* error) override;
    QStringList writableTypesForSaveOperation(SaveOperation operation) const override;
    QString fileNameExtensionForType(const QString& type, SaveOperation operation) const override;
    void setFileURL(const std::filesystem::path& url) override;
    void makeWindowControllers() override;
    void encodeRestorableState(QVariantMap& state) const override;
    void restoreState(const QVariantMap& state) override;
    void restoreDocumentWindowWithIdentifier(const QString& identifier, const QVariantMap& state,
                                             RestoreCompletion completion) override;

    // Offers to reopen a file the user may not write in the mode that writes with administrator
    // rights; runs one second after the file address is set.
    virtual void checkWritePermissionsForPermanentDocumentURL(const std::filesystem::path& url);
    // The rule of the permission check for where a file lies: at least three components, not in
    // the platform's version store or its volume-relative paths.
    static bool isPathOfferedForPrivilegedReopening(const std::filesystem::path& path);

    // --- The "propertyList" collection (zero or one root)

    std::size_t countOfPropertyList() const { return propertyListRoot_ ? 1 : 0; }
    std::shared_ptr<TRVPropertyListNode> objectInPropertyListAtIndex(std::size_t index) const;
    void insertObject(std::shared_ptr<TRVPropertyListNode> root, std::size_t index);
    void removeObjectFromPropertyListAtIndex(std::size_t index);

    // --- Editing by index path ([0] is the root)

    std::shared_ptr<TRVPropertyListNode> propertyListNodeAtIndexPath(const IndexPath& path) const;
    // Sets "key", "value" or "content" of the node and selects it; false when the path leads nowhere.
    bool setValue(const NodeContent& value, const std::string& key, const IndexPath& path);
    // Inserts the subtree (without a parent) at the path under the key (a free one in a
    // dictionary when it is none or taken); [0] replaces the root.
    bool addSubtree(std::shared_ptr<TRVPropertyListNode> subtree, const IndexPath& path,
                    const std::optional<std::string>& key);
    bool removeSubtreeFromPropertyListAtIndexPath(const IndexPath& path);
    // The children [first, first + count) of the container at parentPath, as one change to the
    // outline; undo puts them back one by one.
    bool removeSubtreesFromPropertyListInRange(const IndexPath& parentPath, std::uint64_t first, std::uint64_t count);
    // The new root, or none to empty the document. Always true.
    bool replaceEntirePropertyListByNewRootNode(std::shared_ptr<TRVPropertyListNode> root);

    // Ends the current user action now instead of when control returns to the event loop: the
    // next change starts a new undo step.
    void endUndoGrouping();
    // Between these, the entries that changes select are not selected one by one; the last one
    // is selected at the end (nested pairs count).
    void beginDeferringSelection();
    void endDeferringSelection();
    // Starts a user action of its own: the changes until endUndoGrouping() (or the return to the
    // event loop) form one undo step with this name, whatever their own names.
    void beginUndoGrouping(const QString& actionName);

    // --- Domains

    // Pushes the values into the preferences service at the coordinates of the file; the
    // service's answer.
    bool writeToPreferenceSubsystemBasedOnURL(const std::filesystem::path& url);
    // The engine reported a change of a preference file.
    void userDefaultsDidChange(const UserDefaultsDidChange& notification);
    // Saves, then starts the domain's application.
    void saveDocumentAndLaunchPreferenceRelatedApplication();
    void documentDidSaveToLaunchRelatedApplication(bool saved);
    // Selects the top-level entry of that key (the global find shows it).
    void selectTopLevelEntryWithDictionaryKey(const std::string& key);
    bool canPaste() const;

signals:
    // Around every change of the root (the "propertyList" collection).
    void propertyListWillChange();
    void propertyListDidChange();
    void preferenceDomainChanged();
    void shouldBeRefreshedChanged(bool refresh);

protected:
    virtual const char* className() const { return "TRVPropertyListDocument"; }

    // The file system questions of the permission check; tests answer them.
    virtual bool isWritableFileAtPath(const std::filesystem::path& path) const;
    // None when the file system cannot be asked.
    virtual std::optional<bool> isVolumeReadOnlyAtPath(const std::filesystem::path& path) const;
    // False also where the file system keeps no such flag.
    virtual bool isImmutableFileAtPath(const std::filesystem::path& path) const;

    // Whether a failed save is offered the conversion and a successful one pushed to the
    // preferences service.
    virtual bool usesConversionAndPreferencesService() const { return true; }

    // Replaces this document by a protected one in the document controller and shows it; false
    // (and nothing changed) without a document controller.
    bool handOver(std::unique_ptr<TRVPropertyListNoASIPDocument> document);

private:
    class UndoStep;
    struct InverseOperation {
        enum class Kind { RemoveSubtree, AddSubtree, SetValue, ReplaceRoot };
        Kind kind = Kind::SetValue;
        IndexPath path;
        std::shared_ptr<TRVPropertyListNode> node;  // AddSubtree, ReplaceRoot
        std::optional<std::string> key;             // AddSubtree
        std::string keyPath;                        // SetValue
        NodeContent value;                          // SetValue
    };

    void propertyNodeDidChange(const TRVPropertyListNodeChangeNotification& notification);
    void registerUndo(InverseOperation operation, const QString& actionName);
    void runInverseOperations(std::vector<InverseOperation> operations, std::vector<InverseOperation>* recordInto);
    void selectNode(const std::shared_ptr<TRVPropertyListNode>& node);
    PlistValue plainValues() const;
    void warnOfLeftOutCharacters(const PlistValue& plist);
    void offerConversion(const TRVError& error, SaveCompletion completion);
    void convertToProtectedDocument(const TRVError& error, const SaveCompletion& completion);
    void reopenAsProtectedDocument();

    std::shared_ptr<TRVPropertyListNode> propertyListRoot_;
    std::optional<PreferenceDomain> preferenceDomain_;
    QString readFileExtension_;
    bool shouldBeRefreshed_ = false;
    QPointer<WindowController> mainWindowController_;
    QString messageForLoadSheet_;
    QString infoForLoadSheet_;
    bool warnedOfLeftOutCharacters_ = false;

    Subscription nodeChanges_;
    Subscription defaultsChanges_;
    QTimer* permissionCheckTimer_;
    std::filesystem::path permissionCheckURL_;

    // Undo recording: while undoing or redoing, reversing operations go to recordInto_; else
    // they go into the step of the current user action.
    std::vector<InverseOperation>* recordInto_ = nullptr;
    std::uint64_t userAction_ = 0;
    bool userActionOpen_ = false;
    QString userActionName_;
    int deferSelection_ = 0;
    std::weak_ptr<TRVPropertyListNode> pendingSelection_;
    int suppressUndo_ = 0;
};

}  // namespace orv
