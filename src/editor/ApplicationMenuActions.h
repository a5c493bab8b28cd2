#pragma once
// The application's own commands that every window's menu bar carries next to the window's
// commands (a Linux window has its own menu bar): new, open, settings, quit, and the help menu's
// about, contact and update commands. The application makes them once; each window adds the same
// actions to its menus.

#include <QAction>
#include <QList>
#include <QPointer>

class QMenu;

namespace orv {

struct ApplicationMenuActions {
    QPointer<QAction> newDocument;
    QPointer<QAction> openDocument;
    QPointer<QAction> showPreferencePanel;
    // The Window menu's domain list and inspector, and the filter of the domain list.
    QPointer<QAction> showDomainWindow;
    QPointer<QAction> showDomainInspector;
    QPointer<QAction> findPreferenceDomain;
    // The find window over all domains, the application group window, and the command that puts
    // the selected text of a text field into every find field.
    QPointer<QAction> showPreferenceFindWindow;
    QPointer<QAction> showApplicationGroupWindow;
    QPointer<QAction> useSelectionForFind;
    // Import and export of keyed property lists; made only when the application's settings
    // switch them on, and then in every window's File menu.
    QPointer<QAction> importKeyedPropertyList;
    QPointer<QAction> exportKeyedPropertyList;
    QPointer<QAction> about;
    QPointer<QAction> contactAuthor;
    QPointer<QAction> contactWebSite;
    QPointer<QAction> checkForSoftwareUpdate;
    QPointer<QAction> quit;

    static ApplicationMenuActions& shared();
    // The commands of the Window menu that open the application's own windows, the ones that
    // exist in this build.
    QList<QAction*> windowCommands() const;
    // A separator and the keyed property-list commands, at the end of the menu; nothing when
    // the commands were not made.
    void addKeyedPropertyListCommands(QMenu* menu) const;
    // The Help menu's commands before the about command: contact and update, those that exist.
    QList<QAction*> helpCommands() const;
};

}  // namespace orv
