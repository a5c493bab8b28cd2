#include "documents/SessionFile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <cerrno>

#include "documents/PathText.h"
#include "documents/TRVDocument.h"
#include "platform/AtomicFile.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr quint32 kMagic = 0x4F525653;  // "ORVS"
constexpr quint32 kVersion = 1;
constexpr std::uint64_t kSizeCap = 64u << 20;
constexpr auto kStreamVersion = QDataStream::Qt_6_4;

QByteArray pathBytes(const fs::path& path) {
    return QByteArray::fromStdString(path.native());
}

fs::path pathFromBytes(const QByteArray& bytes) {
    return fs::path(bytes.toStdString());
}

TRVError damaged(const fs::path& file, const QString& what) {
    TRVError error{kCocoaErrorDomain, kFileReadCorruptFileError, {}};
    error.userInfo[kLocalizedDescriptionKey] =
        SessionFile::tr("The session file “%1” is damaged.").arg(pathText(file.filename())).toStdString();
    error.userInfo[kLocalizedFailureReasonKey] = what.toStdString();
    error.userInfo[kFilePathKey] = file.string();
    return error;
}

}  // namespace

bool SessionFile::write(const fs::path& file, const std::vector<Entry>& entries, TRVError* error) {
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << kMagic << kVersion << quint32(entries.size());
        for (const Entry& entry : entries)
            out << entry.restorationIdentifier << pathBytes(entry.documentURL) << pathBytes(entry.draftURL)
                << entry.documentType << entry.state;
        if (out.status() != QDataStream::Ok) {
            if (error)
                *error = TRVDocument::fileWriteError(EINVAL, file);
            return false;
        }
    }
    if (FileResult result =
            writeFileAtomically(file, std::string_view(bytes.constData(), std::size_t(bytes.size())), 0600);
        !result) {
        if (error)
            *error = TRVDocument::fileWriteError(result.errnoValue, file);
        return false;
    }
    return true;
}

std::optional<std::vector<SessionFile::Entry>> SessionFile::read(const fs::path& file, TRVError* error) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec)))
        return std::vector<Entry>{};
    std::string raw;
    if (FileResult result = readWholeFile(file, raw, kSizeCap); !result) {
        if (error)
            *error = TRVDocument::fileReadError(result.errnoValue, file);
        return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromStdString(raw);
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    quint32 magic = 0, version = 0, count = 0;
    in >> magic >> version >> count;
    auto fail = [&](const QString& what) -> std::optional<std::vector<Entry>> {
        if (error)
            *error = damaged(file, what);
        return std::nullopt;
    };
    if (in.status() != QDataStream::Ok || magic != kMagic)
        return fail(tr("It is not a session file."));
    if (version != kVersion)
        return fail(tr("It was written by another version."));
    // Every entry takes at least a few bytes, so a count beyond the bytes left is damage.
    if (count > std::uint64_t(bytes.size()))
        return fail(tr("Its entry count is out of range."));
    std::vector<Entry> entries;
    for (quint32 i = 0; i < count; ++i) {
        Entry entry;
        QByteArray documentURL, draftURL;
        in >> entry.restorationIdentifier >> documentURL >> draftURL >> entry.documentType >> entry.state;
        if (in.status() != QDataStream::Ok)
            return fail(tr("It ends early or holds a value that cannot be read."));
        entry.documentURL = pathFromBytes(documentURL);
        entry.draftURL = pathFromBytes(draftURL);
        entries.push_back(std::move(entry));
    }
    if (!in.atEnd())
        return fail(tr("It holds data after its last entry."));
    return entries;
}

}  // namespace orv
