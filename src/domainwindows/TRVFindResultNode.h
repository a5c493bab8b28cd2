#pragma once
// One line of the find window's results: a domain with its matches below it, or one matching
// entry with the file that holds it. Nodes are kept in the session as plain variant maps.

#include <QString>
#include <QVariant>
#include <filesystem>
#include <optional>
#include <vector>

namespace orv {

class TRVFindResultNode {
public:
    QString keyDescription;    // the domain's name, or the entry's key
    QString valueDescription;  // "one match"/"N matches", or the value in one line
    std::optional<std::filesystem::path> associatedURL;
    std::optional<QString> associatedKey;
    std::optional<std::vector<TRVFindResultNode>> children;

    bool isLeaf() const { return !children || children->empty(); }

    // "Key", "Value", "URL", "MatchKey", "Children"; what is absent is an invalid (null) variant.
    QVariant archived() const;
    // Fields whose archived value has the wrong kind keep their initial values.
    static TRVFindResultNode fromArchive(const QVariant& archive);

    bool operator==(const TRVFindResultNode&) const = default;
};

}  // namespace orv
