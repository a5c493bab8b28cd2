#pragma once
// An image well that takes files dropped from a file manager: it asks its delegate whether to
// take them and, when it does, shows their icon.

#include <QLabel>
#include <QList>
#include <QMimeData>
#include <QUrl>

namespace orv {

class TRVFileIconDropView;

class TRVFileIconDropViewDelegate {
public:
    virtual ~TRVFileIconDropViewDelegate() = default;
    virtual bool fileIconDropViewShouldAcceptFileURLs(TRVFileIconDropView* view, const QList<QUrl>& urls) = 0;
    virtual void fileIconDropViewDidAcceptFileURLs(TRVFileIconDropView* view, const QList<QUrl>& urls) = 0;
    // The image to show for accepted files; a null icon: the file manager's icon of the first.
    virtual QIcon fileIconDropViewIconForFileURLs(TRVFileIconDropView*, const QList<QUrl>&) { return {}; }
};

class TRVFileIconDropView : public QLabel {
    Q_OBJECT
public:
    explicit TRVFileIconDropView(QWidget* parent = nullptr);

    void setDelegate(TRVFileIconDropViewDelegate* delegate) { delegate_ = delegate; }
    TRVFileIconDropViewDelegate* delegate() const { return delegate_; }

    void setImage(const QIcon& icon);
    void clearImage();
    bool hasImage() const { return hasImage_; }

    // The drop without a drag (keyboard users, tests): true when the delegate took the files.
    bool acceptFileURLs(const QList<QUrl>& urls);

    // The file URLs of a drag (local files only).
    static QList<QUrl> fileURLsOfMimeData(const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showPlaceholder();

    TRVFileIconDropViewDelegate* delegate_ = nullptr;
    bool hasImage_ = false;
};

}  // namespace orv
