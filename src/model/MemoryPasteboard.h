#pragma once
// A pasteboard held in memory.

#include <map>

#include "model/Pasteboard.h"

namespace orv {

class MemoryPasteboard : public Pasteboard {
public:
    void clearContents() override;
    void declareTypes(const std::vector<std::string>& types) override;
    bool setString(const std::string& text, const std::string& type) override;
    std::optional<std::string> stringForType(const std::string& type) const override;
    std::vector<std::string> types() const override { return declared_; }
    std::optional<std::uint64_t> changeCount() const override { return changeCount_; }

private:
    std::vector<std::string> declared_;
    std::map<std::string, std::string> strings_;
    std::uint64_t changeCount_ = nextChangeCount();
};

}  // namespace orv
