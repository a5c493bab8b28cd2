#include "domainwindows/TRVFileIconDropView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>

#include "editor/EditorIcons.h"

namespace orv {

namespace {
constexpr int kImageSize = 40;
}

TRVFileIconDropView::TRVFileIconDropView(QWidget* parent) : QLabel(parent) {
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
    setFixedSize(kImageSize + 12, kImageSize + 12);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setToolTip(tr("Drop an application here to list its preference domains."));
    setAccessibleName(tr("Application drop target"));
    showPlaceholder();
}

void TRVFileIconDropView::showPlaceholder() {
    // A faint application outline says what belongs here.
    const QPixmap outline = EditorIcons::named(QStringLiteral("GenericApplication")).pixmap(kImageSize, QIcon::Disabled);
    setPixmap(outline);
}

void TRVFileIconDropView::setImage(const QIcon& icon) {
    setPixmap(icon.pixmap(kImageSize));
    hasImage_ = true;
}

void TRVFileIconDropView::clearImage() {
    // Every keystroke in the filter clears the image: the placeholder is drawn only when needed.
    if (!hasImage_)
        return;
    hasImage_ = false;
    showPlaceholder();
}

QList<QUrl> TRVFileIconDropView::fileURLsOfMimeData(const QMimeData* data) {
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.push_back(url);
    return files;
}

void TRVFileIconDropView::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = fileURLsOfMimeData(event->mimeData());
    if (!urls.isEmpty() && delegate_ && delegate_->fileIconDropViewShouldAcceptFileURLs(this, urls)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TRVFileIconDropView::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TRVFileIconDropView::dropEvent(QDropEvent* event) {
    // Any editing in the window ends first, as a click elsewhere would end it.
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == window())
        focused->clearFocus();
    if (acceptFileURLs(fileURLsOfMimeData(event->mimeData()))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

bool TRVFileIconDropView::acceptFileURLs(const QList<QUrl>& urls) {
    if (urls.isEmpty() || !delegate_ || !delegate_->fileIconDropViewShouldAcceptFileURLs(this, urls))
        return false;
    delegate_->fileIconDropViewDidAcceptFileURLs(this, urls);
    // The icon of what was dropped: an application's own icon when the workspace knows it.
    QIcon icon = delegate_->fileIconDropViewIconForFileURLs(this, urls);
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileInfo(urls.front().toLocalFile()));
    setImage(icon);
    return true;
}

}  // namespace orv
