#include "editor/EditorServices.h"

namespace orv {

EditorServices& EditorServices::shared() {
    static EditorServices services;
    return services;
}

}  // namespace orv

#include "editor/ApplicationMenuActions.h"

#include <QMenu>

namespace orv {

QList<QAction*> ApplicationMenuActions::windowCommands() const {
    QList<QAction*> commands;
    for (QAction* action : {showDomainWindow.data(), showDomainInspector.data(), findPreferenceDomain.data(),
                            showPreferenceFindWindow.data(), showApplicationGroupWindow.data()})
        if (action && action->isEnabled())
            commands.push_back(action);
    return commands;
}

void ApplicationMenuActions::addKeyedPropertyListCommands(QMenu* menu) const {
    if (!menu || (!importKeyedPropertyList && !exportKeyedPropertyList))
        return;
    menu->addSeparator();
    for (QAction* action : {importKeyedPropertyList.data(), exportKeyedPropertyList.data()})
        if (action)
            menu->addAction(action);
}

QList<QAction*> ApplicationMenuActions::helpCommands() const {
    QList<QAction*> commands;
    for (QAction* action : {contactAuthor.data(), contactWebSite.data(), checkForSoftwareUpdate.data()})
        if (action)
            commands.push_back(action);
    return commands;
}

ApplicationMenuActions& ApplicationMenuActions::shared() {
    static ApplicationMenuActions actions;
    return actions;
}

}  // namespace orv
