#pragma once
// The find window: searches the top-level keys and values of every domain the domain list shows
// for a text and lists the hits by domain. The search reads the files from disk one domain at a
// time on the main thread; between two domains the window (and only the window) gets its events,
// so "Stop" works while the rest of the application waits.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QTreeView>
#include <optional>
#include <string>
#include <vector>

#include "domainwindows/FindResultsModel.h"
#include "domainwindows/TRVFindResultNode.h"
#include "shell/DefaultDependentWindowController.h"

namespace orv {

class PlistValue;

class FindWindowController : public DefaultDependentWindowController {
    Q_OBJECT
public:
    static FindWindowController* sharedController();
    static FindWindowController* existingController();
    static QString windowRestorationIdentifier() { return QStringLiteral("FindWindow"); }
    static void restoreWindowWithIdentifier(const QString& identifier, const QVariantMap& state,
                                            const RestoreCompletion& completion) {
        restoreWindowOfClass<FindWindowController>(identifier, state, completion);
    }
    QString restorationIdentifier() const override { return windowRestorationIdentifier(); }
    ~FindWindowController() override;

    // ---- the search's settings ----
    int findScope() const { return findScope_; }  // 0 keys and values, 1 keys, 2 values
    void setFindScope(int scope);
    bool isIgnoringCase() const { return isIgnoringCase_; }
    void setIgnoringCase(bool ignore);
    int findAnchorType() const { return findAnchorType_; }  // 1: at the start
    void setFindAnchorType(int type);
    bool isFindOperationRunning() const { return isFindOperationRunning_; }

    const std::vector<TRVFindResultNode>& findResults() const { return model_->findResults(); }
    FindResultsModel* findResultsController() const { return model_; }

    // Sets the search field's text; searches nothing.
    Q_INVOKABLE void setSearchString(const QString& text);
    void updateFromFindPasteboard();
    void updateFindPasteboardWithString(const QString& text);

    // Starts a search, or stops the one that runs.
    void find();
    void findString(const QString& text, int scope, bool ignoringCase, int anchorType);
    // The value in one line, numbers in the user's locale; none for values that have no such form.
    static std::optional<QString> oneLineStringForPreferenceValue(const PlistValue& value);

    // Opens the file of an entry line (selecting the entry), or of every entry of a domain line.
    void openDoubleClickedFindResult(const QModelIndex& index);

    // Called before each domain is searched (tests stop a search from here).
    void setStepObserver(std::function<void(std::size_t searched, std::size_t total)> observer) {
        stepObserver_ = std::move(observer);
    }

    void encodeRestorableState(QVariantMap& state) const override;
    void restoreState(const QVariantMap& state) override;

    // ---- controls ----
    QLineEdit* searchField() const { return searchField_; }
    QPushButton* findButton() const { return findButton_; }
    QTreeView* findResultsOutline() const { return findResultsOutline_; }
    QProgressBar* progressIndicator() const { return progressIndicator_; }
    QLabel* resultMessage() const { return resultMessage_; }

protected:
    QWidget* loadWindowDefinition() override;
    void windowDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TRVSingletonWindowController;
    FindWindowController();
    explicit FindWindowController(QWidget* window);

    void buildMenus(QMainWindow* window);
    void showSearching(bool searching);
    void openEntry(const TRVFindResultNode& node);

    int findScope_ = 0;
    bool isIgnoringCase_ = true;
    int findAnchorType_ = 0;
    bool isFindOperationRunning_ = false;
    bool stopRequested_ = false;
    std::function<void(std::size_t, std::size_t)> stepObserver_;

    FindResultsModel* model_ = nullptr;
    QPointer<QMainWindow> mainWindow_;
    QPointer<QLineEdit> searchField_;
    QPointer<QPushButton> findButton_;
    QPointer<QComboBox> scopeChoice_;
    QPointer<QCheckBox> ignoreCaseChoice_;
    QPointer<QComboBox> anchorChoice_;
    QPointer<QTreeView> findResultsOutline_;
    QPointer<QProgressBar> progressIndicator_;
    QPointer<QLabel> resultMessage_;
};

}  // namespace orv
