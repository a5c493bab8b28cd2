#pragma once
// The part of a system pasteboard the model writes and reads: typed texts. The Qt layer maps it
// onto the clipboard; MemoryPasteboard serves tests and headless callers.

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
};

}  // namespace orv
