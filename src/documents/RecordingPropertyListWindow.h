#pragma once
// A property-list window without a window: it records what its document asks of it, so documents
// are tested headless.

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "documents/PropertyListDocumentWindow.h"
#include "documents/WindowController.h"

namespace orv {

// A window controller without a window that records what its document asks of it.
class RecordingPropertyListWindow final : public WindowController, public PropertyListDocumentWindow {
    Q_OBJECT
public:
    struct Sheet {
        QString message;
        QString informationalMessage;
    };

    explicit RecordingPropertyListWindow(QObject* parent = nullptr) : WindowController(parent) {}

    QWidget* window() const override { return nullptr; }
    bool isWindowVisible() const override { return visible; }
    void showWindow() override { visible = true; }
    void closeWindow() override { visible = false; }
    QString windowRestorationIdentifier() const override { return restorationIdentifier; }

    bool isPresentingPreferenceFile() const override { return presentingPreferenceFile; }
    bool canAdd() const override { return canAddValue; }
    void invalidateFindAtoms() override { ++findAtomInvalidations; }
    void enqueueOpeningOfModalSheetWithMessage(const QString& message, const QString& informationalMessage) override {
        sheets.push_back({message, informationalMessage});
    }
    IndexPath selectionIndexPath() const override { return selection; }
    void setSelectionIndexPath(const IndexPath& path) override { selection = path; }
    std::optional<IndexPath> arrangedIndexPathForProxyOrNode(const TRVPropertyListNode& node) const override {
        return arrangedIndexPath ? arrangedIndexPath(node) : std::nullopt;
    }
    unsigned propertyListSortOrder() const override { return sortOrder; }
    void setPropertyListSortOrder(unsigned order) override { sortOrder = order; }
    QVariant sortDescriptors() const override { return descriptors; }
    void setSortDescriptors(const QVariant& value) override { descriptors = value; }

    bool visible = false;
    bool presentingPreferenceFile = false;
    bool canAddValue = true;
    int findAtomInvalidations = 0;
    std::vector<Sheet> sheets;
    IndexPath selection;
    unsigned sortOrder = 0;
    QVariant descriptors;
    QString restorationIdentifier = QStringLiteral("PropertyListWindow");
    // Answers arrangedIndexPathForProxyOrNode; unset: the outline shows nothing.
    std::function<std::optional<IndexPath>(const TRVPropertyListNode&)> arrangedIndexPath;
};

}  // namespace orv
