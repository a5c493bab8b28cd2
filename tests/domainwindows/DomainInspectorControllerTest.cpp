#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>

#include "DomainWindowTestSupport.h"

namespace orv {
namespace {

using namespace orv::test;

class DomainInspectorTest : public DomainWindowTest {
protected:
    void SetUp() override {
        DomainWindowTest::SetUp();
        // Only the current user on all computers has a file.
        writePlist(tree.userPrefs() / "com.example.solo.plist",
                   dict({{"a", PlistValue::integer(1)}, {"b", PlistValue::integer(2)}}));
        writePlist(tree.userPrefs() / "com.example.other.plist", dict({{"o", PlistValue::integer(1)}}));
        makeApplication("com.example.solo", "Solo");
        open();
        inspector = DomainInspectorController::sharedController();
        ASSERT_NE(inspector, nullptr);
    }
    std::shared_ptr<const PreferenceDomain> descriptor(const std::string& name) {
        auto domain = PreferenceDomain::initForDomainNamed(name, *engine, *workspace);
        return domain ? std::make_shared<const PreferenceDomain>(std::move(*domain)) : nullptr;
    }
    QAction* openItem() const {
        for (QAction* item : inspector->toolBar()->actions())
            if (item->objectName() == "com.veltran.orvendal.domaininspector.open")
                return item;
        return nullptr;
    }
    DomainInspectorController* inspector = nullptr;
};

TEST_F(DomainInspectorTest, ThreeRowsOneWithAFileAndTheOpenItemFollowsTheSelection) {
    const auto solo = descriptor("com.example.solo");
    inspector->setInspectedDomain(solo);
    const auto& rows = inspector->fileDescriptions();
    ASSERT_EQ(rows.size(), 3u);
    struct Expected {
        QString user, host;
        std::size_t count;
        bool hasDate;
    };
    const Expected expected[] = {{"current user", "this computer", 0, false},
                                 {"current user", "all computers", 2, true},
                                 {"all users", "this computer", 0, false}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(DomainInspectorController::localizedUser(rows[i]), expected[i].user) << i;
        EXPECT_EQ(DomainInspectorController::localizedHost(rows[i]), expected[i].host) << i;
        EXPECT_EQ(rows[i].entryCount, expected[i].count) << i;
        EXPECT_EQ(rows[i].modificationDate.has_value(), expected[i].hasDate) << i;
    }
    EXPECT_EQ(rows[1].fileURL, tree.userPrefs() / "com.example.solo.plist");
    EXPECT_EQ(inspector->displayNameField()->text(), "Solo");
    // A fresh panel starts on the first row.
    EXPECT_EQ(inspector->selectedRow(), 0);
    EXPECT_EQ(inspector->modificationTimeField()->text(), "No file in this scope");
    EXPECT_FALSE(inspector->iconView()->pixmap().isNull());

    QAction* item = openItem();
    ASSERT_NE(item, nullptr);
    inspector->selectRow(0);
    EXPECT_FALSE(inspector->canOpenSelectedPreferencesFile());
    EXPECT_FALSE(item->isEnabled());
    inspector->selectRow(2);
    EXPECT_EQ(item->text(), "all users/this computer");
    inspector->selectRow(1);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(inspector->pathControl()->text(),
              QString::fromStdString((tree.userPrefs() / "com.example.solo.plist").string()));
    EXPECT_FALSE(inspector->modificationTimeField()->text().isEmpty());
    inspector->openSelectedPreferencesFile();
    EXPECT_EQ(documents.documents().size(), 1u);
    EXPECT_EQ(inspector->makeItemForIdentifier("com.veltran.orvendal.domaininspector.close"), nullptr);
}

TEST_F(DomainInspectorTest, RowsAreRebuiltOnlyForANewDescriptorAndOnlyTheReportedRowChanges) {
    auto* model = inspector->fileDescriptionsTable()->model();
    const auto solo = descriptor("com.example.solo");
    inspector->setInspectedDomain(solo);
    QSignalSpy rebuilt(model, &QAbstractItemModel::rowsRemoved);
    inspector->setInspectedDomain(solo);
    EXPECT_EQ(rebuilt.count(), 0);
    inspector->setInspectedDomain(descriptor("com.example.solo"));
    EXPECT_EQ(rebuilt.count(), 1);

    // The ByHost file appears: its row alone is replaced.
    const fs::path byHost = tree.byHost() / (std::string("com.example.solo.") + kHost + ".plist");
    writePlist(byHost, dict({{"h", PlistValue::integer(1)}, {"i", PlistValue::integer(2)}, {"j", PlistValue::integer(3)}}));
    UserDefaultsDidChange change;
    change.domain = "com.example.other";
    change.url = byHost;
    inspector->updateFileDescriptionsUsingChangeNotificationInfo(change);  // another domain
    EXPECT_FALSE(inspector->fileDescriptions()[0].modificationDate);
    change.domain = "com.example.solo";
    change.url = tree.root() / "elsewhere.plist";
    inspector->updateFileDescriptionsUsingChangeNotificationInfo(change);  // a file not among the rows
    EXPECT_FALSE(inspector->fileDescriptions()[0].modificationDate);
    // The engine's report reaches the inspector through the domain list.
    engine->observeURL(byHost, PreferenceChangeKind::Appeared, nullptr);
    EXPECT_TRUE(inspector->fileDescriptions()[0].modificationDate);
    EXPECT_EQ(inspector->fileDescriptions()[0].entryCount, 3u);
    EXPECT_EQ(rebuilt.count(), 1);
}

TEST_F(DomainInspectorTest, RestorableStateAndAFailedOpening) {
    inspector->setInspectedDomain(descriptor("com.example.solo"));
    inspector->selectRow(1);
    QVariantMap state;
    inspector->encodeRestorableState(state);
    EXPECT_EQ(state.value("DomainName").toString(), "com.example.solo");
    EXPECT_EQ(state.value("SelectionIndex").toULongLong(), 1u);
    inspector->setInspectedDomain(nullptr);
    EXPECT_TRUE(inspector->fileDescriptions().empty());
    EXPECT_TRUE(inspector->displayNameField()->text().isEmpty());
    inspector->restoreState(state);
    ASSERT_TRUE(inspector->inspectedDomain());
    EXPECT_EQ(inspector->selectedRow(), 1);

    // A name that gives no descriptor leaves the panel empty.
    inspector->setInspectedDomain(nullptr);
    state.insert("DomainName", QString());
    inspector->restoreState(state);
    EXPECT_EQ(inspector->inspectedDomain(), nullptr);
    QVariantMap none;
    inspector->encodeRestorableState(none);
    EXPECT_FALSE(none.value("DomainName").isValid());

    // The file turns into something else after the row was made: the error comes as a sheet.
    inspector->setInspectedDomain(descriptor("com.example.other"));
    inspector->selectRow(1);
    writeBytes(tree.userPrefs() / "com.example.other.plist", "not a property list at all {");
    alerts.answer("OK");
    inspector->openSelectedPreferencesFile();
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].window, inspector->window());
    EXPECT_TRUE(documents.documents().empty());
}

}  // namespace
}  // namespace orv
