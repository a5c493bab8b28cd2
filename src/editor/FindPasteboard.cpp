#include "editor/FindPasteboard.h"

namespace orv {

FindPasteboard& FindPasteboard::general() {
    static FindPasteboard pasteboard;
    return pasteboard;
}

void FindPasteboard::setString(const QString& text) {
    if (text == string_)
        return;
    string_ = text;
    emit stringChanged(text);
}

}  // namespace orv
