#include "editor/DataFormatterValidator.h"

#include <algorithm>

namespace orv {

QValidator::State DataFormatterValidator::validate(QString& input, int& pos) const {
    // The edit replaced the characters between the common prefix and the common suffix of the
    // old and new texts; the new ones end at the cursor.
    const qsizetype limit = std::min(previous_.size(), input.size());
    qsizetype prefix = 0;
    while (prefix < limit && prefix < pos && previous_.at(prefix) == input.at(prefix))
        ++prefix;
    const std::u16string_view proposed(reinterpret_cast<const char16_t*>(input.utf16()),
                                       static_cast<std::size_t>(input.size()));
    const std::u16string_view original(reinterpret_cast<const char16_t*>(previous_.utf16()),
                                       static_cast<std::size_t>(previous_.size()));
    const std::size_t replaced =
        input.size() >= previous_.size() ? 0 : static_cast<std::size_t>(previous_.size() - input.size());
    if (!formatter_.isPartialStringValid(proposed, static_cast<std::size_t>(std::max(pos, 0)), original,
                                         static_cast<std::size_t>(prefix), replaced))
        return Invalid;
    previous_ = input;
    return Acceptable;
}

}  // namespace orv
