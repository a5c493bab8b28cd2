// The editing side of the property-list document: operations by index path, the undo model and
// the binding to a live preference domain.

#include <QMetaObject>
#include <algorithm>
#include <iterator>
#include <QUndoCommand>
#include <QUndoStack>

#include "documents/TRVPropertyListDocument.h"
#include "documents/WindowController.h"
#include "engine/FilePreferencesService.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "model/Pasteboard.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSourceFile = "TRVPropertyListDocument.cpp";

void programmingError(const char* message) {
    Log::fault(std::string(kSourceFile) + ": " + message);
}

IndexPath appended(IndexPath path, std::uint64_t index) {
    path.push_back(index);
    return path;
}

bool isSamePath(const fs::path& a, const fs::path& b) {
    if (a.empty() || b.empty())
        return false;
    std::error_code ec1, ec2;
    const fs::path ca = fs::weakly_canonical(a, ec1), cb = fs::weakly_canonical(b, ec2);
    return ec1 || ec2 ? a.lexically_normal() == b.lexically_normal() : ca == cb;
}

// The dictionary a file holds now, with plain dictionaries; none when it holds none.
std::optional<PlistValue> dictionaryOfFile(const fs::path& file) {
    std::string bytes;
    if (!readWholeFile(file, bytes))
        return std::nullopt;
    auto value = TRVPropertyListSerialization::propertyListWithData(bytes);
    if (!value || !value->isDictionary())
        return std::nullopt;
    return TRVPropertyListSerialization::propertyListForPropertyListWithSortedDictionaries(*value);
}

}  // namespace

// The changes of one user action. The changes have happened when the step is pushed, so its
// first redo does nothing; afterwards undo and redo run the recorded reversing operations and
// record the reversal of what they did for the other direction. Steps of the same action merge,
// so the stack moves (and the document counts a change) with each change, not at the end.
class TRVPropertyListDocument::UndoStep final : public QUndoCommand {
public:
    UndoStep(TRVPropertyListDocument* document, InverseOperation operation, const QString& name, std::uint64_t action)
        : QUndoCommand(name), document_(document), action_(action) {
        undoOperations_.push_back(std::move(operation));
    }

    int id() const override { return 0x54525650; }

    bool mergeWith(const QUndoCommand* other) override {
        const auto* step = static_cast<const UndoStep*>(other);
        if (step->action_ != action_)
            return false;
        for (const InverseOperation& operation : step->undoOperations_)
            undoOperations_.push_back(operation);
        setText(step->text());
        return true;
    }

    void undo() override {
        std::vector<InverseOperation> operations = std::move(undoOperations_);
        undoOperations_.clear();
        redoOperations_.clear();
        document_->runInverseOperations(std::move(operations), &redoOperations_);
    }

    void redo() override {
        if (first_) {
            first_ = false;
            return;
        }
        std::vector<InverseOperation> operations = std::move(redoOperations_);
        redoOperations_.clear();
        undoOperations_.clear();
        document_->runInverseOperations(std::move(operations), &undoOperations_);
    }

private:
    TRVPropertyListDocument* document_;
    std::uint64_t action_;
    std::vector<InverseOperation> undoOperations_;
    std::vector<InverseOperation> redoOperations_;
    bool first_ = true;
};

// --- The "propertyList" collection

std::shared_ptr<TRVPropertyListNode> TRVPropertyListDocument::objectInPropertyListAtIndex(std::size_t index) const {
    return index == 0 ? propertyListRoot_ : nullptr;
}

void TRVPropertyListDocument::insertObject(std::shared_ptr<TRVPropertyListNode> root, std::size_t index) {
    if (index == 0 && root != propertyListRoot_)
        replaceEntirePropertyListByNewRootNode(std::move(root));
}

void TRVPropertyListDocument::removeObjectFromPropertyListAtIndex(std::size_t index) {
    if (index == 0)
        replaceEntirePropertyListByNewRootNode(nullptr);
}

// --- Editing by index path

std::shared_ptr<TRVPropertyListNode> TRVPropertyListDocument::propertyListNodeAtIndexPath(const IndexPath& path) const {
    if (path.empty() || path.front() != 0)
        return nullptr;
    std::shared_ptr<TRVPropertyListNode> node = propertyListRoot_;
    for (std::size_t i = 1; node && i < path.size(); ++i)
        node = node->objectInChildrenAtIndex(path[i]);
    return node;
}

bool TRVPropertyListDocument::setValue(const NodeContent& value, const std::string& key, const IndexPath& path) {
    if (key.empty() || path.empty()) {
        programmingError("parameters invalid");
        return false;
    }
    std::shared_ptr<TRVPropertyListNode> node = propertyListNodeAtIndexPath(path);
    if (!node)
        return false;
    if (key == kTRVPropertyListNodeKeyPathKey) {
        const PlistValue* text = value.scalar();
        if (!text || text->kind() != PlistValue::Kind::String) {
            programmingError("parameters invalid");
            return false;
        }
        node->setKey(text->stringValue());
    } else if (key == kTRVPropertyListNodeKeyPathContent) {
        node->setContent(value);
    } else if (key == "value") {
        node->setValue(value.scalar() ? *value.scalar() : PlistValue());
    } else {
        programmingError("parameters invalid");
        return false;
    }
    selectNode(node);
    return true;
}

bool TRVPropertyListDocument::addSubtree(std::shared_ptr<TRVPropertyListNode> subtree, const IndexPath& path,
                                         const std::optional<std::string>& key) {
    if (!subtree || path.empty() || subtree->parent()) {
        programmingError("parameters invalid");
        return false;
    }
    if (path.size() == 1 && path.front() == 0)
        return replaceEntirePropertyListByNewRootNode(std::move(subtree));
    std::shared_ptr<TRVPropertyListNode> parent = propertyListNodeAtIndexPath(IndexPath(path.begin(), path.end() - 1));
    // Positions beyond the end would insert nowhere the path says.
    if (!parent || parent->isLeaf() || path.back() > parent->countOfChildren())
        return false;
    parent->insertObject(subtree, key, path.back());
    selectNode(subtree);
    return true;
}

bool TRVPropertyListDocument::removeSubtreeFromPropertyListAtIndexPath(const IndexPath& path) {
    if (path.empty()) {
        programmingError("parameters invalid");
        return false;
    }
    if (path.size() == 1 && path.front() == 0)
        return replaceEntirePropertyListByNewRootNode(nullptr);
    std::shared_ptr<TRVPropertyListNode> parent = propertyListNodeAtIndexPath(IndexPath(path.begin(), path.end() - 1));
    if (!parent || !parent->objectInChildrenAtIndex(path.back()))
        return false;
    parent->removeObjectFromChildrenAtIndex(path.back());
    selectNode(parent);
    return true;
}

bool TRVPropertyListDocument::removeSubtreesFromPropertyListInRange(const IndexPath& parentPath, std::uint64_t first,
                                                                    std::uint64_t count) {
    std::shared_ptr<TRVPropertyListNode> parent = propertyListNodeAtIndexPath(parentPath);
    if (!parent || parent->isLeaf() || count == 0 || first > parent->countOfChildren() ||
        count > parent->countOfChildren() - first)
        return false;
    parent->removeObjectsFromChildrenInRange(first, count);
    selectNode(parent);
    return true;
}

bool TRVPropertyListDocument::replaceEntirePropertyListByNewRootNode(std::shared_ptr<TRVPropertyListNode> root) {
    InverseOperation inverse;
    inverse.kind = InverseOperation::Kind::ReplaceRoot;
    inverse.node = propertyListRoot_;
    registerUndo(std::move(inverse), root ? tr("Create new property list") : tr("Remove entire property list"));
    emit propertyListWillChange();
    propertyListRoot_ = std::move(root);
    emit propertyListDidChange();
    if (PropertyListDocumentWindow* window = propertyListWindow()) {
        window->setSelectionIndexPath({0});
        // Find results of the old tree name nodes that are gone.
        window->invalidateFindAtoms();
    }
    return true;
}

void TRVPropertyListDocument::beginDeferringSelection() {
    // Nothing stays selected meanwhile: a selected entry that is removed would move the selection
    // (and lay out the outline) at every step.
    if (deferSelection_++ == 0)
        if (PropertyListDocumentWindow* window = propertyListWindow())
            window->setSelectionIndexPath({});
}

void TRVPropertyListDocument::endDeferringSelection() {
    if (deferSelection_ == 0 || --deferSelection_ > 0)
        return;
    // The last entry a change selected, if it is still in the tree.
    std::shared_ptr<TRVPropertyListNode> node = pendingSelection_.lock();
    pendingSelection_.reset();
    if (!node)
        return;
    const TRVPropertyListNode* top = node.get();
    while (top->parent())
        top = top->parent();
    if (top == propertyListRoot_.get())
        selectNode(node);
}

void TRVPropertyListDocument::selectNode(const std::shared_ptr<TRVPropertyListNode>& node) {
    if (!node)
        return;
    if (deferSelection_ > 0) {
        // Many changes in a row select only once, at the end: each selection lays out the outline.
        pendingSelection_ = node;
        return;
    }
    PropertyListDocumentWindow* window = propertyListWindow();
    if (!window)
        return;
    if (auto path = window->arrangedIndexPathForProxyOrNode(*node))
        window->setSelectionIndexPath(*path);
}

// --- Undo

void TRVPropertyListDocument::propertyNodeDidChange(const TRVPropertyListNodeChangeNotification& notification) {
    if (!propertyListRoot_ || !notification.node || notification.node->rootNode() != propertyListRoot_.get())
        return;
    const TRVPropertyListNode& node = *notification.node;
    InverseOperation inverse;
    QString name;
    switch (notification.kind) {
        case TRVKeyValueChangeKind::Insertion:
            if (!notification.index)
                return;
            inverse.kind = InverseOperation::Kind::RemoveSubtree;
            inverse.path = appended(node.indexPath(), *notification.index);
            name = tr("Add new entry");
            break;
        case TRVKeyValueChangeKind::Removal: {
            if (!notification.index)
                return;
            std::shared_ptr<TRVPropertyListNode> child =
                notification.child ? notification.child : node.objectInChildrenAtIndex(*notification.index);
            if (!child)
                return;
            inverse.kind = InverseOperation::Kind::AddSubtree;
            inverse.path = appended(node.indexPath(), *notification.index);
            if (node.type() == TRVPropertyListValueType::Dictionary)
                inverse.key = child->key();
            inverse.node = std::move(child);
            name = tr("Remove entry");
            break;
        }
        case TRVKeyValueChangeKind::Replacement:
            inverse.kind = InverseOperation::Kind::SetValue;
            inverse.path = node.indexPath();
            inverse.keyPath = notification.keyPath;
            inverse.value = notification.oldValue;
            name = tr("Edit entry");
            break;
        default:
            Log::write(LogLevel::Default,
                       std::string(className()) + ": received change notification with unknown change kind " +
                           std::to_string(static_cast<unsigned long long>(notification.kind)) + ". Ignoring.");
            return;
    }
    registerUndo(std::move(inverse), name);
    if (PropertyListDocumentWindow* window = propertyListWindow())
        window->invalidateFindAtoms();
}

void TRVPropertyListDocument::registerUndo(InverseOperation operation, const QString& actionName) {
    if (suppressUndo_ > 0)
        return;
    if (recordInto_) {
        recordInto_->push_back(std::move(operation));
        return;
    }
    if (!userActionOpen_) {
        userActionOpen_ = true;
        ++userAction_;
        // The user action ends when control returns to the event loop.
        QMetaObject::invokeMethod(
            this, [this] { endUndoGrouping(); }, Qt::QueuedConnection);
    }
    undoManager()->push(new UndoStep(this, std::move(operation),
                                     userActionName_.isEmpty() ? actionName : userActionName_, userAction_));
}

void TRVPropertyListDocument::endUndoGrouping() {
    userActionOpen_ = false;
    userActionName_.clear();
}

void TRVPropertyListDocument::beginUndoGrouping(const QString& actionName) {
    endUndoGrouping();
    userActionOpen_ = true;
    ++userAction_;
    userActionName_ = actionName;
    QMetaObject::invokeMethod(
        this, [this] { endUndoGrouping(); }, Qt::QueuedConnection);
}

void TRVPropertyListDocument::runInverseOperations(std::vector<InverseOperation> operations,
                                                   std::vector<InverseOperation>* recordInto) {
    beginDeferringSelection();
    struct EndDeferral {
        TRVPropertyListDocument* document;
        ~EndDeferral() { document->endDeferringSelection(); }
    } endDeferral{this};
    std::vector<InverseOperation>* previous = recordInto_;
    recordInto_ = recordInto;
    // The last change is reversed first.
    for (auto it = operations.rbegin(); it != operations.rend(); ++it) {
        switch (it->kind) {
            case InverseOperation::Kind::RemoveSubtree: {
                // Removals of neighbouring children of one container (the undo of a drop or paste
                // of many entries) go as one range: the outline then updates once, not per row.
                if (it->path.size() < 2) {
                    removeSubtreeFromPropertyListAtIndexPath(it->path);
                    break;
                }
                const IndexPath parentPath(it->path.begin(), it->path.end() - 1);
                std::uint64_t first = it->path.back();
                std::uint64_t count = 1;
                auto next = std::next(it);
                for (; next != operations.rend() && next->kind == InverseOperation::Kind::RemoveSubtree &&
                       next->path.size() == it->path.size() &&
                       std::equal(parentPath.begin(), parentPath.end(), next->path.begin());
                     ++next) {
                    // In the tree as it is after the removals so far, the range starts at first:
                    // removing there takes the next child after it, removing just before it grows
                    // the range at its start.
                    if (next->path.back() == first)
                        ++count;
                    else if (first > 0 && next->path.back() == first - 1)
                        --first, ++count;
                    else
                        break;
                }
                if (count == 1)
                    removeSubtreeFromPropertyListAtIndexPath(it->path);
                else
                    removeSubtreesFromPropertyListInRange(parentPath, first, count);
                it = std::prev(next);
                break;
            }
            case InverseOperation::Kind::AddSubtree:
                addSubtree(it->node, it->path, it->key);
                break;
            case InverseOperation::Kind::SetValue:
                setValue(it->value, it->keyPath, it->path);
                break;
            case InverseOperation::Kind::ReplaceRoot:
                replaceEntirePropertyListByNewRootNode(it->node);
                break;
        }
    }
    recordInto_ = previous;
}

// --- Domains

PlistValue TRVPropertyListDocument::plainValues() const {
    if (!propertyListRoot_)
        return {};
    return TRVPropertyListSerialization::propertyListForPropertyListWithSortedDictionaries(
        propertyListRoot_->propertyListRepresentation());
}

bool TRVPropertyListDocument::writeToPreferenceSubsystemBasedOnURL(const fs::path& url) {
    if (url.empty()) {
        programmingError("no URL specified");
        return false;
    }
    if (!isPresentingPreferenceFile()) {
        programmingError("document not suitable for preferences");
        return false;
    }
    TRVFileAccessUserDefaults* engine = services().engine();
    const std::optional<AffectedDomain> affected = engine ? engine->getAffectedDomain(url) : std::nullopt;
    if (!affected) {
        programmingError("could not determine targeted preference domain");
        return false;
    }
    const PlistValue values = plainValues();
    if (values.kind() != PlistValue::Kind::Dictionary)
        return false;
    std::optional<FilePreferencesService> fileService;
    PreferencesService* service = services().service();
    if (!service)
        service = &fileService.emplace(*engine);

    const std::string& domain = affected->domain;
    const bool isGlobal = domain == kNSGlobalDomain;
    // A file in a container, and a domain that lives in one, are addressed by the file itself:
    // that is the container's file for the domain's own file, and it keeps the values of any
    // other file (a non-container file of such a domain, a container's global file) away from
    // the domain's container.
    const bool byFile = (affected->container && !affected->container->empty()) ||
                        (!isGlobal && engine->isSandboxProtectedDomain(domain));
    const std::string application = byFile     ? url.lexically_normal().string()
                                    : isGlobal ? std::string(kCFPreferencesAnyApplication)
                                               : domain;
    const PreferencesCoordinates coordinates =
        PreferencesCoordinates::forApplication(application, affected->anyUser, affected->anyHost);

    if (std::optional<std::vector<std::string>> keys = service->copyKeyList(coordinates))
        service->setMultiple(PlistDictionary(), *keys, coordinates);
    service->setMultiple(*values.dictionaryValue(), {}, coordinates);
    const bool synchronized = service->synchronize(coordinates);
    const PropertyListDocumentServices& hooks = services();
    if (hooks.synchronizeForProcessTermination)
        hooks.synchronizeForProcessTermination(coordinates);
    if (hooks.flushCachesForIdentifier)
        hooks.flushCachesForIdentifier(PreferencesCoordinates::forApplication(
            isGlobal ? std::string(kCFPreferencesAnyApplication) : domain, affected->anyUser, affected->anyHost));
    return synchronized;
}

void TRVPropertyListDocument::userDefaultsDidChange(const UserDefaultsDidChange& notification) {
    if (!isPresentingPreferenceFile() || !isSamePath(notification.url, fileURL()))
        return;
    const std::optional<PlistValue> onDisk = dictionaryOfFile(notification.url);
    const PlistValue values = plainValues();
    if (onDisk && !values.isNone() && isEqual(values, *onDisk)) {
        // Typically our own save: the date of the file is ours, not another program's.
        setFileModificationDate(modificationDateOfFile(fileURL()));
        return;
    }
    if (isDocumentEdited()) {
        Log::write(LogLevel::Default, "Detected a change in preference domain '" + notification.domain +
                                          "' while the user is viewing it. Document logic will handle a possible "
                                          "conflict.");
        return;
    }
    setShouldBeRefreshed(true);
}

void TRVPropertyListDocument::saveDocumentAndLaunchPreferenceRelatedApplication() {
    QPointer<TRVPropertyListDocument> self(this);
    saveDocument([self](bool saved) {
        if (self)
            self->documentDidSaveToLaunchRelatedApplication(saved);
    });
}

void TRVPropertyListDocument::documentDidSaveToLaunchRelatedApplication(bool) {
    // Started whether or not the save went through, as the user asked for the application.
    if (preferenceDomain_)
        services().launchApplication(preferenceDomain_->domainName());
}

void TRVPropertyListDocument::selectTopLevelEntryWithDictionaryKey(const std::string& key) {
    PropertyListDocumentWindow* window = propertyListWindow();
    if (key.empty() || !window || !propertyListRoot_ ||
        propertyListRoot_->type() != TRVPropertyListValueType::Dictionary)
        return;
    for (std::uint64_t i = 0, n = propertyListRoot_->countOfChildren(); i < n; ++i) {
        std::shared_ptr<TRVPropertyListNode> child = propertyListRoot_->objectInChildrenAtIndex(i);
        if (child && child->key() == key)
            if (auto path = window->arrangedIndexPathForProxyOrNode(*child))
                window->setSelectionIndexPath(*path);
    }
}

bool TRVPropertyListDocument::canPaste() const {
    const PropertyListDocumentWindow* window = propertyListWindow();
    const Pasteboard* pasteboard = services().pasteboard();
    return propertyListRoot_ && window && window->canAdd() && pasteboard &&
           TRVPropertyListNode::isNodeContainedInPasteboard(*pasteboard);
}

}  // namespace orv
