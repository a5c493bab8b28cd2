#pragma once
// File addresses between std::filesystem::path and QString, through the file-name encoding Qt
// uses, so names that are not valid UTF-8 survive the trip.

#include <QFile>
#include <QString>
#include <filesystem>

namespace orv {

inline QString pathText(const std::filesystem::path& path) {
    return QFile::decodeName(path.native().c_str());
}

inline std::filesystem::path pathFromText(const QString& text) {
    return std::filesystem::path(QFile::encodeName(text).toStdString());
}

}  // namespace orv
