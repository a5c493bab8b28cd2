#include "platform/Localized.h"

namespace orv {

namespace {
LocalizationHook& hook() {
    static LocalizationHook h;
    return h;
}
}  // namespace

std::string localized(std::string_view table, std::string_view english) {
    if (auto& h = hook())
        return h(table, english);
    return std::string(english);
}

LocalizationHook setLocalizationHook(LocalizationHook newHook) {
    LocalizationHook old = std::move(hook());
    hook() = std::move(newHook);
    return old;
}

}  // namespace orv
