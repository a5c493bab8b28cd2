#pragma once
// F10 opens the first menu of the active window's menu bar, as on the GNOME and KDE desktops;
// Qt leaves that to the desktop's style, and the default one does nothing.

#include <QObject>

namespace orv {

class MenuBarKeyboardAccess final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace orv
