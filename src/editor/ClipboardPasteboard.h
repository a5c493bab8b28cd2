#pragma once
// The general pasteboard on the desktop's clipboard. Plain text goes under "text/plain", so other
// programs can paste a copied entry as XML text; every other type under a MIME name of its own.

#include <QString>

#include "model/Pasteboard.h"

class QClipboard;

namespace orv {

class ClipboardPasteboard : public Pasteboard {
public:
    // The application's clipboard; null until a QGuiApplication exists.
    static ClipboardPasteboard* general();
    // The MIME name under which a pasteboard type is kept.
    static QString mimeTypeForType(const std::string& type);

    void clearContents() override;
    void declareTypes(const std::vector<std::string>& types) override;
    bool setString(const std::string& text, const std::string& type) override;
    std::optional<std::string> stringForType(const std::string& type) const override;
    std::vector<std::string> types() const override;
    std::optional<std::uint64_t> changeCount() const override { return changeCount_; }

private:
    explicit ClipboardPasteboard(QClipboard* clipboard);
    // The clipboard takes a whole set of formats at once, so the set being written is kept here.
    void publish();

    QClipboard* clipboard_;
    std::vector<std::string> declared_;
    std::vector<std::pair<std::string, std::string>> strings_;
    // Moves with every change of the clipboard, ours or another program's.
    std::uint64_t changeCount_ = nextChangeCount();
};

}  // namespace orv
