#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTextBrowser>

#include "shell/TRVAboutPanel.h"
#include "shell/TRVApplicationDelegate.h"

namespace orv {
namespace {

TEST(TRVAboutPanel, ShowsTheApplicationAndTheLibrariesWithTheirLicences) {
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("5.1"));
    TRVApplicationDelegate delegate;
    delegate.setInternationalApplicationName("Orvendal", 1, 0x0510, "Orvendal", "Orvendal");
    delegate.orderFrontStandardTRVAboutPanel();
    QCoreApplication::setApplicationVersion(version);
    TRVAboutPanel* panel = delegate.aboutPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), "About Orvendal");
    EXPECT_EQ(panel->nameLabel()->text(), "Orvendal");
    EXPECT_EQ(panel->versionLabel()->text(), "Version 5.1");
    EXPECT_TRUE(panel->copyrightLabel()->text().startsWith("Copyright ©"));
    EXPECT_FALSE(panel->iconLabel()->pixmap().isNull());

    const QString credits = panel->credits()->toPlainText();
    for (const char* text : {"Qt 6", "LGPLv3", "Expat", "MIT", "GoogleTest", "BSD-3-Clause", "tests only",
                             "Google Benchmark", "Apache-2.0", "benchmarks only"})
        EXPECT_TRUE(credits.contains(QLatin1String(text))) << text;

    // Asked again, the same panel comes to the front.
    delegate.orderFrontStandardTRVAboutPanel();
    EXPECT_EQ(delegate.aboutPanel(), panel);
}

TEST(TRVAboutPanel, CreditsScrollByThemselvesUntilTheUserScrolls) {
    TRVAboutPanel panel("Orvendal", "Version 5.1");
    panel.credits()->setFixedHeight(40);  // shorter than the credits, so they can move
    panel.show();
    QScrollBar* bar = panel.credits()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 2);
    EXPECT_TRUE(panel.isAutoScrolling());
    panel.scrollStep();
    panel.scrollStep();
    EXPECT_EQ(bar->value(), 2);

    // The pointer over the credits holds them; leaving lets them go on.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(panel.credits()->viewport(), &enter);
    EXPECT_FALSE(panel.isAutoScrolling());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(panel.credits()->viewport(), &leave);
    EXPECT_TRUE(panel.isAutoScrolling());

    // A scroll of the user's stops them for good.
    bar->setValue(0);
    EXPECT_FALSE(panel.isAutoScrolling());
    QCoreApplication::sendEvent(panel.credits()->viewport(), &leave);
    EXPECT_FALSE(panel.isAutoScrolling());

    // At the end they stay.
    TRVAboutPanel other("Orvendal", "Version 5.1");
    other.credits()->setFixedHeight(40);
    other.show();
    QScrollBar* otherBar = other.credits()->verticalScrollBar();
    for (int i = 0; i <= otherBar->maximum(); ++i)
        other.scrollStep();
    EXPECT_EQ(otherBar->value(), otherBar->maximum());
    EXPECT_FALSE(other.isAutoScrolling());
}

}  // namespace
}  // namespace orv
