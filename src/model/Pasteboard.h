#pragma once
// The part of a system pasteboard the model writes and reads: typed texts. The Qt layer maps it
// onto the clipboard; MemoryPasteboard serves tests and headless callers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// The plain-text type (the Qt layer maps it to "text/plain").
inline constexpr const char* kPasteboardTypeString = "public.utf8-plain-text";

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Empties the pasteboard.
    virtual void clearContents() = 0;
    // Announces the types about to be written; earlier contents are dropped.
    virtual void declareTypes(const std::vector<std::string>& types) = 0;
    // False when the type was not declared.
    virtual bool setString(const std::string& text, const std::string& type) = 0;
    virtual std::optional<std::string> stringForType(const std::string& type) const = 0;
    virtual std::vector<std::string> types() const = 0;

    // Changes with every change of the contents and is never the same for two different
    // contents of any pasteboard, so answers about the contents can be kept until it moves.
    // None: the pasteboard cannot tell, and nothing is kept.
    virtual std::optional<std::uint64_t> changeCount() const { return std::nullopt; }

protected:
    // A fresh value for changeCount, unique in the process.
    static std::uint64_t nextChangeCount();
};

}  // namespace orv
