#include "editor/EditorIcons.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include <functional>

namespace orv::EditorIcons {

namespace {

using Painter = std::function<void(QPainter&, qreal size)>;

QIcon drawn(const Painter& paint) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p, size);
        icon.addPixmap(pixmap);
    }
    return icon;
}

void disc(QPainter& p, qreal s, const QColor& color) {
    const qreal m = s * 0.08;
    QRadialGradient g(QPointF(s * 0.4, s * 0.35), s * 0.6);
    g.setColorAt(0, color.lighter(125));
    g.setColorAt(1, color);
    p.setPen(QPen(color.darker(130), qMax<qreal>(1.0, s / 32)));
    p.setBrush(g);
    p.drawEllipse(QRectF(m, m, s - 2 * m, s - 2 * m));
}

void bar(QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(r, r.height() / 3, r.height() / 3);
}

void plus(QPainter& p, qreal s, const QPointF& c, qreal arm) {
    const qreal w = s * 0.12;
    bar(p, QRectF(c.x() - arm, c.y() - w / 2, 2 * arm, w));
    bar(p, QRectF(c.x() - w / 2, c.y() - arm, w, 2 * arm));
}

const QColor kGreen(0x2e, 0x9d, 0x4a);
const QColor kRed(0xd2, 0x3f, 0x3a);
const QColor kBlue(0x2f, 0x6f, 0xc7);

void gear(QPainter& p, qreal s) {
    const QPointF c(s / 2, s / 2);
    const qreal outer = s * 0.44, inner = s * 0.33, hole = s * 0.13;
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = (i * M_PI) / teeth, a1 = ((i + 1) * M_PI) / teeth;
        const qreal r = (i % 2 == 0) ? outer : inner;
        const QPointF p0(c.x() + r * qCos(a0), c.y() + r * qSin(a0));
        const QPointF p1(c.x() + r * qCos(a1), c.y() + r * qSin(a1));
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    path.addEllipse(c, hole, hole);
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(QColor(0x50, 0x50, 0x58), qMax<qreal>(1.0, s / 40)));
    p.setBrush(QColor(0x8a, 0x8d, 0x96));
    p.drawPath(path);
}

void application(QPainter& p, qreal s) {
    // A window with a title bar: any application.
    const QRectF r(s * 0.1, s * 0.16, s * 0.8, s * 0.68);
    p.setPen(QPen(QColor(0x55, 0x5a, 0x66), qMax<qreal>(1.0, s / 32)));
    p.setBrush(QColor(0xf4, 0xf5, 0xf7));
    p.drawRoundedRect(r, s * 0.08, s * 0.08);
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), s * 0.16), s * 0.06, s * 0.06);
}

void orvendal(QPainter& p, qreal s) {
    // A sheet with key/value rows and a blue fold: a property list.
    const QRectF page(s * 0.14, s * 0.06, s * 0.72, s * 0.88);
    p.setPen(QPen(QColor(0x3a, 0x4a, 0x66), qMax<qreal>(1.0, s / 40)));
    p.setBrush(QColor(0xfb, 0xfb, 0xfd));
    p.drawRoundedRect(page, s * 0.06, s * 0.06);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        const qreal y = page.top() + s * (0.16 + i * 0.14);
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(page.left() + s * 0.08, y, s * 0.22, s * 0.07), s * 0.02, s * 0.02);
        p.setBrush(QColor(0xa8, 0xb3, 0xc4));
        p.drawRoundedRect(QRectF(page.left() + s * 0.34, y, s * (0.30 - (i % 2) * 0.08), s * 0.07), s * 0.02, s * 0.02);
    }
}

}  // namespace

QIcon named(const QString& name) {
    if (name == QLatin1String("TBAdd"))
        return drawn([](QPainter& p, qreal s) {
            disc(p, s, kGreen);
            plus(p, s, QPointF(s / 2, s / 2), s * 0.26);
        });
    if (name == QLatin1String("TBAddChild"))
        return drawn([](QPainter& p, qreal s) {
            disc(p, s, kGreen);
            // An indented plus under a hook: a new entry inside the selected one.
            const qreal w = s * 0.10;
            p.setPen(QPen(Qt::white, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(
                QPolygonF({QPointF(s * 0.28, s * 0.26), QPointF(s * 0.28, s * 0.58), QPointF(s * 0.42, s * 0.58)}));
            plus(p, s, QPointF(s * 0.62, s * 0.58), s * 0.17);
        });
    if (name == QLatin1String("TBRemove"))
        return drawn([](QPainter& p, qreal s) {
            disc(p, s, kRed);
            bar(p, QRectF(s * 0.24, s * 0.44, s * 0.52, s * 0.12));
        });
    if (name == QLatin1String("Advanced"))
        return drawn([](QPainter& p, qreal s) { gear(p, s); });
    if (name == QLatin1String("GenericApplication"))
        return drawn([](QPainter& p, qreal s) { application(p, s); });
    if (name == QLatin1String("Orvendal"))
        return drawn([](QPainter& p, qreal s) { orvendal(p, s); });
    return {};
}

QIcon applicationIcon(const QString& fileOrThemeName) {
    if (!fileOrThemeName.isEmpty()) {
        if (QFileInfo(fileOrThemeName).isAbsolute()) {
            const QPixmap pixmap(fileOrThemeName);
            if (!pixmap.isNull())
                return QIcon(pixmap);
        } else if (QIcon::hasThemeIcon(fileOrThemeName)) {
            return QIcon::fromTheme(fileOrThemeName);
        }
    }
    return named(QStringLiteral("GenericApplication"));
}

}  // namespace orv::EditorIcons
