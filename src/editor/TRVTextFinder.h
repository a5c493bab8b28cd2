#pragma once
// A find bar over a view that is not text. The view (the client) presents its content as one
// virtual text made of pieces, each ending with a search boundary; the finder asks for the pieces,
// finds the next or previous match of the search text and asks the client to reveal it. The bar
// sits above the view: a search field, previous and next buttons, an "Ignore Case" switch and a
// Done button. Typing searches as you type, from the start of the current selection.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace orv {

class TRVTextFinderClient {
public:
    struct Range {
        std::uint64_t location = 0;
        std::uint64_t length = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    virtual ~TRVTextFinderClient() = default;
    virtual std::uint64_t stringLength() = 0;
    // The piece that holds the offset, its range and whether it ends with a search boundary; the
    // empty text, with the outputs untouched, when no piece holds it.
    virtual QString stringAtIndex(std::uint64_t index, Range* effectiveRange, bool* endsWithSearchBoundary) = 0;
    virtual Range firstSelectedRange() = 0;
    virtual void scrollRangeToVisible(Range range) = 0;
    virtual bool allowsMultipleSelection() const { return false; }
    // Whether anything is selected, answered cheaply: the find commands are validated often, and
    // the selected range may need the whole text first.
    virtual bool hasSelection() const = 0;
};

class TRVTextFinder : public QObject {
    Q_OBJECT
public:
    // The tags of the find commands.
    enum Action {
        ShowFindInterface = 1,
        NextMatch = 2,
        PreviousMatch = 3,
        SetSearchString = 7,
        HideFindInterface = 11,
    };

    explicit TRVTextFinder(QObject* parent = nullptr);
    ~TRVTextFinder() override;

    void setClient(TRVTextFinderClient* client) { client_ = client; }
    TRVTextFinderClient* client() const { return client_; }
    // Puts the (hidden) find bar into the layout at the index, above the view it searches.
    void setFindBarContainer(QBoxLayout* layout, int index);
    QWidget* findBar() const { return bar_; }
    bool isFindBarVisible() const;

    void performAction(int tag);
    bool validateAction(int tag) const;

    QString searchString() const;
    void setSearchString(const QString& text);
    bool ignoresCase() const;
    void setIgnoresCase(bool ignore);
    // The bar's note: empty, or "Not found".
    QString statusText() const;

    // Finds the next (or previous) match and reveals it; false when there is none.
    bool findNext(bool forward);

signals:
    // The search text changed or the bar came or went: what the find commands may do changed.
    void validityChanged();

private:
    bool search(std::uint64_t from, bool forward);
    void searchAsTyped();
    void showStatus(bool found);

    TRVTextFinderClient* client_ = nullptr;
    QPointer<QWidget> bar_;
    QLineEdit* field_ = nullptr;
    QCheckBox* ignoreCase_ = nullptr;
    QLabel* status_ = nullptr;
    QString searchString_;
    bool ignoresCase_ = true;
};

}  // namespace orv
