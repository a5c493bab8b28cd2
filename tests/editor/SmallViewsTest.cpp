#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>

#include "editor/TRVAlphaCurtainView.h"
#include "editor/TRVSimpleColorView.h"

namespace orv {
namespace {

QImage picture(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(SmallViewsTest, ColorViewFillsWithItsColour) {
    TRVSimpleColorView view;
    view.resize(20, 10);
    view.setColor(QColor(10, 200, 30));
    const QImage image = picture(view);
    EXPECT_EQ(view.color(), QColor(10, 200, 30));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 200, 30));
    EXPECT_EQ(image.pixelColor(19, 9), QColor(10, 200, 30));
}

TEST(SmallViewsTest, CurtainFadesOnlyAlongTheTopAndBottomEdges) {
    TRVAlphaCurtainView view;
    view.resize(30, 60);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, QColor(255, 255, 255));
    view.setPalette(palette);
    const QImage image = picture(view);
    EXPECT_GT(image.pixelColor(5, 0).alpha(), 200);   // top edge: opaque
    EXPECT_GT(image.pixelColor(5, 59).alpha(), 200);  // bottom edge: opaque
    EXPECT_LT(image.pixelColor(5, 9).alpha(), image.pixelColor(5, 1).alpha());
    EXPECT_EQ(image.pixelColor(5, 30).alpha(), 0);  // between the bands: nothing
}

}  // namespace
}  // namespace orv
