#pragma once
// The base of a document's window controllers. The document owns its controllers; a controller
// reaches its document through document(). Closing the window asks the document first, so unsaved
// work is never dropped by the window's close button.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class QWidget;

namespace orv {

class TRVDocument;

class WindowController : public QObject {
    Q_OBJECT
public:
    explicit WindowController(QObject* parent = nullptr);
    ~WindowController() override;

    TRVDocument* document() const;

    // None for controllers without a window (test doubles).
    virtual QWidget* window() const = 0;
    virtual bool isWindowVisible() const;
    virtual void showWindow();
    virtual void closeWindow();

    // The key under which the window's state is kept across launches.
    virtual QString windowRestorationIdentifier() const;
    virtual void encodeRestorableState(QVariantMap& state) const;
    virtual void restoreState(const QVariantMap& state);

    // The title shows the document's name; the window is marked modified while it is edited.
    virtual void synchronizeWindowTitleWithDocumentName();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Subclasses call it once their window exists.
    void watchWindow();

private:
    friend class TRVDocument;
    void setDocument(TRVDocument* document);

    QPointer<TRVDocument> document_;
    QPointer<QWidget> watched_;
};

}  // namespace orv
