#include "editor/ClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>

namespace orv {

namespace {
constexpr const char* kPlainTextMimeType = "text/plain";
}

ClipboardPasteboard* ClipboardPasteboard::general() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    static ClipboardPasteboard pasteboard(QGuiApplication::clipboard());
    return &pasteboard;
}

ClipboardPasteboard::ClipboardPasteboard(QClipboard* clipboard) : clipboard_(clipboard) {
    QObject::connect(clipboard_, &QClipboard::changed, clipboard_, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            changeCount_ = nextChangeCount();
    });
}

QString ClipboardPasteboard::mimeTypeForType(const std::string& type) {
    if (type == kPasteboardTypeString)
        return QString::fromLatin1(kPlainTextMimeType);
    return QStringLiteral("application/x-") + QString::fromStdString(type);
}

void ClipboardPasteboard::clearContents() {
    declared_.clear();
    strings_.clear();
    clipboard_->clear();
}

void ClipboardPasteboard::declareTypes(const std::vector<std::string>& types) {
    declared_ = types;
    strings_.clear();
    publish();
}

bool ClipboardPasteboard::setString(const std::string& text, const std::string& type) {
    if (std::find(declared_.begin(), declared_.end(), type) == declared_.end())
        return false;
    auto it = std::find_if(strings_.begin(), strings_.end(), [&](const auto& s) { return s.first == type; });
    if (it != strings_.end())
        it->second = text;
    else
        strings_.emplace_back(type, text);
    publish();
    return true;
}

void ClipboardPasteboard::publish() {
    auto* data = new QMimeData;
    for (const auto& [type, text] : strings_) {
        if (type == kPasteboardTypeString)
            data->setText(QString::fromStdString(text));
        else
            data->setData(mimeTypeForType(type), QByteArray::fromStdString(text));
    }
    clipboard_->setMimeData(data);
}

std::optional<std::string> ClipboardPasteboard::stringForType(const std::string& type) const {
    const QMimeData* data = clipboard_->mimeData();
    if (!data)
        return std::nullopt;
    if (type == kPasteboardTypeString) {
        // Whatever another program put there as text counts, in whichever text format it came.
        if (!data->hasText())
            return std::nullopt;
        return data->text().toStdString();
    }
    const QString mime = mimeTypeForType(type);
    if (!data->hasFormat(mime))
        return std::nullopt;
    return data->data(mime).toStdString();
}

std::vector<std::string> ClipboardPasteboard::types() const {
    const QMimeData* data = clipboard_->mimeData();
    std::vector<std::string> present;
    if (!data)
        return present;
    if (data->hasText())
        present.emplace_back(kPasteboardTypeString);
    for (const QString& format : data->formats()) {
        if (format.startsWith(QLatin1String("application/x-")))
            present.push_back(format.mid(14).toStdString());
    }
    return present;
}

}  // namespace orv
