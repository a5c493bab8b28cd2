#pragma once
// The application's own images, drawn rather than shipped: the toolbar's "TBAdd", "TBAddChild"
// and "TBRemove", the "advanced" gear of the PowerBox item, a generic application for domains
// whose application has no readable icon, and the application's own icon.

#include <QIcon>
#include <QString>

namespace orv::EditorIcons {

// "TBAdd", "TBAddChild", "TBRemove", "Advanced", "GenericApplication", "Orvendal"; a null icon
// for any other name.
QIcon named(const QString& name);
// An application's icon from its file (an .icns, .png or .svg) or icon theme name; the generic
// application when none can be read.
QIcon applicationIcon(const QString& fileOrThemeName);

}  // namespace orv::EditorIcons
