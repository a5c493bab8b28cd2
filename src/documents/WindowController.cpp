#include "documents/WindowController.h"

#include <QCloseEvent>
#include <QWidget>
#include <memory>

#include "documents/TRVDocument.h"

namespace orv {

WindowController::WindowController(QObject* parent) : QObject(parent) {}

WindowController::~WindowController() {
    if (watched_)
        watched_->removeEventFilter(this);
}

TRVDocument* WindowController::document() const {
    return document_;
}

void WindowController::setDocument(TRVDocument* document) {
    document_ = document;
    synchronizeWindowTitleWithDocumentName();
}

bool WindowController::isWindowVisible() const {
    QWidget* w = window();
    return w && w->isVisible();
}

void WindowController::showWindow() {
    QWidget* w = window();
    if (!w)
        return;
    watchWindow();
    w->show();
    w->raise();
    w->activateWindow();
}

void WindowController::closeWindow() {
    if (QWidget* w = window()) {
        w->removeEventFilter(this);
        watched_ = nullptr;
        w->close();
    }
}

QString WindowController::windowRestorationIdentifier() const {
    return QString::fromLatin1(metaObject()->className());
}

void WindowController::encodeRestorableState(QVariantMap&) const {}

void WindowController::restoreState(const QVariantMap&) {}

void WindowController::synchronizeWindowTitleWithDocumentName() {
    QWidget* w = window();
    if (!w || !document_)
        return;
    w->setWindowTitle(document_->displayName() + QStringLiteral("[*]"));
    w->setWindowModified(document_->isDocumentEdited());
}

void WindowController::watchWindow() {
    QWidget* w = window();
    if (!w || watched_ == w)
        return;
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = w;
    w->installEventFilter(this);
}

bool WindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != watched_ || event->type() != QEvent::Close || !document_)
        return QObject::eventFilter(watched, event);
    TRVDocument* document = document_;
    if (document->windowControllers().size() > 1) {
        // Another window still shows the document: only this one goes.
        document->removeWindowController(this);
        return false;
    }
    // The answer may come at once (nothing to save, a scripted alert) or later from a sheet. An
    // answer at once lets this close event through; the document itself closes after the event.
    struct Pending {
        bool inFilter = true;
        bool answered = false;
        bool shouldClose = false;
    };
    auto pending = std::make_shared<Pending>();
    QPointer<TRVDocument> guard(document);
    document->canCloseDocument([pending, guard](bool shouldClose) {
        if (pending->inFilter) {
            pending->answered = true;
            pending->shouldClose = shouldClose;
        } else if (shouldClose && guard) {
            guard->close();
        }
    });
    pending->inFilter = false;
    if (pending->answered && pending->shouldClose) {
        QMetaObject::invokeMethod(
            document,
            [guard] {
                if (guard)
                    guard->close();
            },
            Qt::QueuedConnection);
        return false;
    }
    event->ignore();
    return true;
}

}  // namespace orv
