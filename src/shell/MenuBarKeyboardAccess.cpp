#include "shell/MenuBarKeyboardAccess.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWidget>

namespace orv {

bool MenuBarKeyboardAccess::eventFilter(QObject* watched, QEvent* event) {
    // The kind first: most events are not keys, and the watched object may be going away.
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    QWidget* window = QApplication::activeWindow();
    // A menu already open, or a window without a menu bar of its own (a dialog), keeps the key.
    if (!window || QApplication::activePopupWidget())
        return QObject::eventFilter(watched, event);
    QMenuBar* bar = window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar || !bar->isVisible())
        return QObject::eventFilter(watched, event);
    for (QAction* action : bar->actions())
        if (action->isVisible() && action->isEnabled() && action->menu()) {
            bar->setActiveAction(action);
            return true;
        }
    return QObject::eventFilter(watched, event);
}

}  // namespace orv
