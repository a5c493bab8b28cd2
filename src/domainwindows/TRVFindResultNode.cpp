#include "domainwindows/TRVFindResultNode.h"

#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

namespace orv {

QVariant TRVFindResultNode::archived() const {
    QVariantMap map;
    map.insert(QStringLiteral("Key"), keyDescription);
    map.insert(QStringLiteral("Value"), valueDescription);
    map.insert(QStringLiteral("URL"), associatedURL ? QVariant(QUrl::fromLocalFile(QString::fromStdString(
                                                          associatedURL->string())))
                                                    : QVariant());
    map.insert(QStringLiteral("MatchKey"), associatedKey ? QVariant(*associatedKey) : QVariant());
    if (children) {
        QVariantList list;
        list.reserve(static_cast<qsizetype>(children->size()));
        for (const TRVFindResultNode& child : *children)
            list.push_back(child.archived());
        map.insert(QStringLiteral("Children"), list);
    } else {
        map.insert(QStringLiteral("Children"), QVariant());
    }
    return map;
}

TRVFindResultNode TRVFindResultNode::fromArchive(const QVariant& archive) {
    TRVFindResultNode node;
    const QVariantMap map = archive.toMap();
    node.keyDescription = map.value(QStringLiteral("Key")).toString();
    node.valueDescription = map.value(QStringLiteral("Value")).toString();
    const QVariant url = map.value(QStringLiteral("URL"));
    if (url.typeId() == QMetaType::QUrl && url.toUrl().isLocalFile())
        node.associatedURL = std::filesystem::path(url.toUrl().toLocalFile().toStdString());
    const QVariant key = map.value(QStringLiteral("MatchKey"));
    if (key.typeId() == QMetaType::QString)
        node.associatedKey = key.toString();
    const QVariant children = map.value(QStringLiteral("Children"));
    if (children.typeId() == QMetaType::QVariantList) {
        node.children.emplace();
        for (const QVariant& child : children.toList())
            node.children->push_back(fromArchive(child));
    }
    return node;
}

}  // namespace orv
