#include "model/MemoryPasteboard.h"

#include <algorithm>
#include <atomic>

namespace orv {

std::uint64_t Pasteboard::nextChangeCount() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

void MemoryPasteboard::clearContents() {
    declared_.clear();
    strings_.clear();
    changeCount_ = nextChangeCount();
}

void MemoryPasteboard::declareTypes(const std::vector<std::string>& types) {
    clearContents();
    declared_ = types;
}

bool MemoryPasteboard::setString(const std::string& text, const std::string& type) {
    if (std::find(declared_.begin(), declared_.end(), type) == declared_.end())
        return false;
    strings_[type] = text;
    changeCount_ = nextChangeCount();
    return true;
}

std::optional<std::string> MemoryPasteboard::stringForType(const std::string& type) const {
    auto it = strings_.find(type);
    if (it == strings_.end())
        return std::nullopt;
    return it->second;
}

}  // namespace orv
