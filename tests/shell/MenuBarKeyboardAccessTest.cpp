#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include "shell/MenuBarKeyboardAccess.h"

namespace orv {
namespace {

TEST(MenuBarKeyboardAccessTest, F10OpensTheFirstUsableMenuOfTheActiveWindow) {
    MenuBarKeyboardAccess access;
    qApp->installEventFilter(&access);
    QMainWindow window;
    QAction* hidden = window.menuBar()->addMenu(QStringLiteral("Hidden"))->menuAction();
    hidden->setVisible(false);
    QAction* file = window.menuBar()->addMenu(QStringLiteral("&File"))->menuAction();
    auto* field = new QLineEdit(&window);
    window.setCentralWidget(field);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();

    // With a modifier the key is the field's; alone it goes to the menu bar.
    QTest::keyClick(field, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(window.menuBar()->activeAction(), nullptr);
    QTest::keyClick(field, Qt::Key_F10);
    EXPECT_EQ(window.menuBar()->activeAction(), file);
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    qApp->removeEventFilter(&access);
}

}  // namespace
}  // namespace orv
