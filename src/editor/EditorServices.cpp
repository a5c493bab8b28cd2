#include "editor/EditorServices.h"

namespace orv {

EditorServices& EditorServices::shared() {
    static EditorServices services;
    return services;
}

}  // namespace orv

#include "editor/ApplicationMenuActions.h"

namespace orv {

ApplicationMenuActions& ApplicationMenuActions::shared() {
    static ApplicationMenuActions actions;
    return actions;
}

}  // namespace orv
