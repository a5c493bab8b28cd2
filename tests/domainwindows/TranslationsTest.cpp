#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTreeView>
#include <functional>
#include <map>

#include "DomainWindowTestSupport.h"
#include "platform/Localized.h"
#include "shell/Translations.h"

namespace orv {
namespace {

using namespace orv::test;

// The items of one menu whose accelerator letter an earlier item already took.
QStringList acceleratorClashes(const QList<QAction*>& actions) {
    std::map<QChar, QString> taken;
    QStringList clashes;
    for (const QAction* action : actions) {
        const QString text = action->text();
        qsizetype at = text.indexOf(u'&');
        while (at >= 0 && at + 1 < text.size() && text[at + 1] == u'&')
            at = text.indexOf(u'&', at + 2);
        if (at < 0 || at + 1 >= text.size())
            continue;
        const auto [first, inserted] = taken.emplace(text[at + 1].toLower(), text);
        if (!inserted)
            clashes << first->second + QStringLiteral(" / ") + text;
    }
    return clashes;
}

// The bar and every menu under it, each filled as when it opens.
void expectDistinctAccelerators(QMenuBar* bar) {
    EXPECT_EQ(acceleratorClashes(bar->actions()), QStringList()) << "menu bar";
    std::function<void(QMenu*)> visit = [&](QMenu* menu) {
        emit menu->aboutToShow();
        EXPECT_EQ(acceleratorClashes(menu->actions()), QStringList()) << menu->title().toStdString();
        for (QAction* action : menu->actions())
            if (action->menu())
                visit(action->menu());
    };
    for (QAction* action : bar->actions())
        if (action->menu())
            visit(action->menu());
}

QStringList menuTitles(QWidget* window) {
    QStringList titles;
    for (const QAction* action : window->findChild<QMenuBar*>()->actions())
        titles << action->text();
    return titles;
}

QStringList headers(const QAbstractItemModel* model, int count) {
    QStringList texts;
    for (int section = 0; section < count; ++section)
        texts << model->headerData(section, Qt::Horizontal).toString();
    return texts;
}

// Whatever a test leaves installed goes again: the other tests read English.
class TranslationsTest : public DomainWindowTest {
protected:
    void TearDown() override {
        removeTranslations();
        DomainWindowTest::TearDown();
    }
};

TEST_F(TranslationsTest, EveryLayersTranslationIsEmbeddedInTheBinary) {
    for (const char* layer : {"model", "engine", "documents", "editor", "shell", "domainwindows"})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/i18n/%1_de.qm").arg(QLatin1String(layer)))) << layer;
}

TEST_F(TranslationsTest, TheFirstLanguageTheApplicationSpeaksIsInstalledAndEnglishNeedsNone) {
    const struct {
        QLocale locale;
        QString installed;
        std::string newItem;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("de"), "Neuer Eintrag"},
        {QLocale(QLocale::German, QLocale::Austria), QStringLiteral("de"), "Neuer Eintrag"},
        {QLocale(QLocale::English, QLocale::UnitedStates), QString(), "New item"},
        {QLocale(QLocale::French, QLocale::France), QString(), "New item"},
        {QLocale::c(), QString(), "New item"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(installTranslations(c.locale), c.installed) << c.locale.name().toStdString();
        EXPECT_EQ(localized("New item"), c.newItem) << c.locale.name().toStdString();
        removeTranslations();
    }
}

TEST_F(TranslationsTest, WindowsShowGermanTextsUntilTheTranslationsAreRemoved) {
    writePlist(tree.userPrefs() / "com.example.alpha.plist",
               dict({{"a", PlistValue::integer(1)}, {"b", PlistValue::integer(2)}}));
    writePlist(tree.userPrefs() / "com.example.beta.plist", dict({{"b", PlistValue::integer(2)}}));
    ASSERT_EQ(installTranslations(QLocale(QLocale::German, QLocale::Germany)), "de");

    DomainWindowController& list = open();
    EXPECT_EQ(list.statusMessage(),
              "2 Einstellungsdomänen für Benutzer Jo Example auf Computer Studio. Zum Öffnen doppelklicken.");
    EXPECT_EQ(headers(list.window()->findChild<QTableView*>("domainTable")->model(), 2),
              (QStringList{"Domäne", "Programm"}));
    EXPECT_EQ(menuTitles(list.window()), (QStringList{"&Datei", "&Bearbeiten", "Do&mäne", "&Fenster", "&Hilfe"}));
    expectDistinctAccelerators(list.window()->findChild<QMenuBar*>());

    TRVError error;
    TRVDocument* document =
        documents.openDocumentWithContentsOfURL(tree.userPrefs() / "com.example.alpha.plist", true, &error);
    ASSERT_NE(document, nullptr) << error.description();
    QWidget* editor = document->windowControllers().front()->window();
    EXPECT_EQ(menuTitles(editor), (QStringList{"&Datei", "&Bearbeiten", "&Eintrag", "&Fenster", "&Hilfe"}));
    const QAbstractItemModel* outline = editor->findChild<QTreeView*>("propertyListOutline")->model();
    EXPECT_EQ(headers(outline, 3), (QStringList{"Schlüssel", "Typ", "Wert"}));
    // The Qt-free model's texts come through the hook, Qt's own from its translation.
    EXPECT_EQ(outline->index(0, 2).data().toString(), "2 Schlüssel-Wert-Paare");
    EXPECT_EQ(QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText), "Strg+C");
    expectDistinctAccelerators(editor->findChild<QMenuBar*>());
    EXPECT_EQ(localized("New item"), "Neuer Eintrag");
    EXPECT_EQ(localized("A text without a translation"), "A text without a translation");

    removeTranslations();
    EXPECT_EQ(localized("New item"), "New item");
    EXPECT_EQ(QCoreApplication::translate("orv::DomainWindowController", "&File"), "&File");
    EXPECT_EQ(QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText), "Ctrl+C");
}

}  // namespace
}  // namespace orv
