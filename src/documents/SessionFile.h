#pragma once
// The session file: written at quit, read at launch, one entry per window to bring back with its
// restoration identifier, its document (file, draft, type) and its state keys.

#include <QCoreApplication>
#include <QString>
#include <QVariantMap>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/TRVError.h"

namespace orv {

class SessionFile {
    Q_DECLARE_TR_FUNCTIONS(SessionFile)

public:
    struct Entry {
        QString restorationIdentifier;
        std::filesystem::path documentURL;  // empty: no document, or an untitled one
        std::filesystem::path draftURL;     // the untitled document's draft, if any
        QString documentType;
        QVariantMap state;

        bool operator==(const Entry&) const = default;
    };

    // Atomic: a failed write leaves the previous session file.
    static bool write(const std::filesystem::path& file, const std::vector<Entry>& entries, TRVError* error);
    // A missing file is an empty session; an unreadable or damaged one gives none and an error.
    static std::optional<std::vector<Entry>> read(const std::filesystem::path& file, TRVError* error);
};

}  // namespace orv
