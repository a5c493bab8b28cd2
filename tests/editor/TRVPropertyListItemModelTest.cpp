#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimeZone>

#include "EditorTestSupport.h"
#include "editor/TRVPropertyListItemModel.h"
#include "editor/TRVPropertyListSortProxy.h"

namespace orv {
namespace {

using testing::treeFromXML;
using Model = TRVPropertyListItemModel;

const char* kSample = R"(<dict>
  <key>b</key><string>two</string>
  <key>A</key><integer>1</integer>
  <key>list</key><array><true/><real>2.5</real><date>2001-01-02T01:01:01Z</date><data>yv4=</data></array>
  <key>nested</key><dict><key>x</key><string>y</string></dict>
</dict>)";

class ItemModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = treeFromXML(kSample);
        model.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        model.setRootNode(root);
    }

    QModelIndex at(const IndexPath& path, int column = 0) const {
        const QModelIndex i = model.indexForIndexPath(path);
        return i.sibling(i.row(), column);
    }
    QString text(const IndexPath& path, int column) const { return at(path, column).data().toString(); }

    testing::ModelTesterFailures failures;
    std::shared_ptr<TRVPropertyListNode> root;
    Model model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(ItemModelTest, ShowsKeysTypesAndValuesOfEveryNode) {
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(text({0}, Model::KeyColumn), "-Root-");
    EXPECT_EQ(text({0}, Model::TypeColumn), "Dictionary");
    EXPECT_EQ(text({0}, Model::ValueColumn), "4 key/value pairs");
    EXPECT_EQ(at({0}, Model::TypeColumn).data(Qt::EditRole).toInt(), 1);
    EXPECT_EQ(model.rowCount(at({0})), 4);

    struct Row {
        IndexPath path;
        const char* key;
        const char* type;
        const char* value;
    } rows[] = {
        {{0, 0}, "b", "String", "two"},
        {{0, 1}, "A", "Integer", "1"},
        {{0, 2}, "list", "Array", "4 ordered objects"},
        {{0, 2, 0}, "0", "Boolean", "Yes"},
        {{0, 2, 1}, "1", "Real", "2.5"},
        {{0, 2, 2}, "2", "Date", "Jan 2, 2001"},
        {{0, 2, 3}, "3", "Data", "<CA FE>"},
        {{0, 3}, "nested", "Dictionary", "1 key/value pair"},
        {{0, 3, 0}, "x", "String", "y"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(text(r.path, Model::KeyColumn), r.key);
        EXPECT_EQ(text(r.path, Model::TypeColumn), r.type);
        EXPECT_EQ(text(r.path, Model::ValueColumn), QString::fromUtf8(r.value));
        EXPECT_EQ(text(r.path, Model::ManagedColumn), " ");
        EXPECT_EQ(model.indexPathForIndex(at(r.path, Model::ValueColumn)), r.path);
    }
    // Keys are edited only in dictionaries, values only in leaves; types everywhere.
    EXPECT_FALSE(model.flags(at({0}, Model::KeyColumn)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(at({0, 2, 0}, Model::KeyColumn)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(at({0, 2}, Model::KeyColumn)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(at({0, 2}, Model::ValueColumn)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(at({0, 2, 1}, Model::ValueColumn)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(at({0}, Model::TypeColumn)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(at({0, 1}, Model::ManagedColumn)) & Qt::ItemIsEditable);
}

TEST_F(ItemModelTest, FollowsInsertionsAndRemovalsRowByRow) {
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QPersistentModelIndex nested = at({0, 3});

    root->insertObject(TRVPropertyListNode::init(), std::string("new"), 1);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][0].value<QModelIndex>(), at({0}));
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(text({0, 1}, Model::KeyColumn), "new");
    EXPECT_EQ(text({0}, Model::ValueColumn), "5 key/value pairs");
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(nested.row(), 4);

    root->objectInChildrenAtIndex(2)->removeObjectFromChildrenAtIndex(0);  // "A" is an integer: nothing
    root->objectInChildrenAtIndex(3)->removeObjectFromChildrenAtIndex(3);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][0].value<QModelIndex>(), at({0, 3}));
    EXPECT_EQ(text({0, 3}, Model::ValueColumn), "3 ordered objects");

    root->removeObjectFromChildrenAtIndex(0);
    EXPECT_EQ(removed.size(), 2);
    EXPECT_EQ(nested.row(), 3);
    EXPECT_EQ(text({0, 0}, Model::KeyColumn), "new");
    EXPECT_TRUE(reset.isEmpty());
}

TEST_F(ItemModelTest, SortIsALayoutChangeThatKeepsEveryRowAndItsDescendants) {
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QPersistentModelIndex a = at({0, 1});
    QPersistentModelIndex x = at({0, 3, 0}, Model::ValueColumn);
    root->sortDictionaryContentByKeysUsingSelector([](std::string_view l, std::string_view r) {
        return QString::fromUtf8(l.data(), l.size())
            .compare(QString::fromUtf8(r.data(), r.size()), Qt::CaseInsensitive);
    });
    EXPECT_EQ(layout.size(), 1);
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(a.row(), 0);
    EXPECT_EQ(a.data().toString(), "A");
    EXPECT_EQ(x.data().toString(), "y");
    EXPECT_EQ(text({0, 0}, 0), "A");
    EXPECT_EQ(text({0, 1}, 0), "b");
}

TEST_F(ItemModelTest, TypeChangesRemoveChildrenAndRestoringTheContentBringsThemBack) {
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const QModelIndex list = at({0, 2}, Model::TypeColumn);
    const NodeContent before = root->objectInChildrenAtIndex(2)->content();
    ASSERT_TRUE(model.setData(list, 4));  // String
    EXPECT_EQ(removed.size(), 4);
    EXPECT_EQ(text({0, 2}, Model::TypeColumn), "String");
    EXPECT_EQ(text({0, 2}, Model::ValueColumn), "");
    EXPECT_EQ(model.rowCount(at({0, 2})), 0);
    EXPECT_FALSE(model.setData(list, 2));   // the separator
    EXPECT_FALSE(model.setData(list, 12));  // no such item

    // Dictionary, then back to the old children in one replacement (as an undo does).
    ASSERT_TRUE(model.setData(list, 1));
    auto items =
        TRVPropertyListNode::initWithPropertyList(PlistValue::array({PlistValue::integer(1), PlistValue::integer(2)}));
    root->objectInChildrenAtIndex(2)->setContent(items->content());
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 1);
    EXPECT_EQ(text({0, 2, 1}, Model::ValueColumn), "2");
    (void)before;
}

TEST_F(ItemModelTest, KeyEditsRefuseKeysThatArePresent) {
    QSignalSpy refused(&model, &Model::editRefused);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_FALSE(model.setData(at({0, 0}), QStringLiteral("A")));
    ASSERT_EQ(refused.size(), 1);
    const auto error = refused[0][0].value<TRVError>();
    EXPECT_EQ(error.code, 201);
    EXPECT_EQ(error.domain, "com.veltran.errordomain.orvendal");
    EXPECT_EQ(text({0, 0}, 0), "b");

    EXPECT_TRUE(model.setData(at({0, 0}), QStringLiteral("b")));  // unchanged: no edit
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_TRUE(model.setData(at({0, 0}), QStringLiteral("bee")));
    EXPECT_EQ(text({0, 0}, 0), "bee");
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(model.setData(at({0, 2, 0}), QStringLiteral("k")));  // array element
}

TEST_F(ItemModelTest, ValueEditsPerType) {
    QSignalSpy refused(&model, &Model::editRefused);
    auto valueAt = [&](const IndexPath& p) { return at(p, Model::ValueColumn); };
    // Booleans from the pop-up's choice or from text.
    EXPECT_TRUE(model.setData(valueAt({0, 2, 0}), false));
    EXPECT_EQ(text({0, 2, 0}, Model::ValueColumn), "No");
    EXPECT_TRUE(model.setData(valueAt({0, 2, 0}), QStringLiteral("yes")));
    EXPECT_EQ(text({0, 2, 0}, Model::ValueColumn), "Yes");
    // Reals in the locale's form.
    EXPECT_TRUE(model.setData(valueAt({0, 2, 1}), QStringLiteral("1,234.125")));
    EXPECT_EQ(text({0, 2, 1}, Model::ValueColumn), "1,234.125");
    EXPECT_FALSE(model.setData(valueAt({0, 2, 1}), QStringLiteral("many")));
    // Dates.
    EXPECT_TRUE(model.setData(valueAt({0, 2, 2}), QDateTime(QDate(2024, 2, 29), QTime(12, 0), QTimeZone::utc())));
    EXPECT_EQ(text({0, 2, 2}, Model::ValueColumn), "Feb 29, 2024");
    // Data through the formatter.
    EXPECT_TRUE(model.setData(valueAt({0, 2, 3}), QStringLiteral("<0a 0B>")));
    EXPECT_EQ(text({0, 2, 3}, Model::ValueColumn), "<0A 0B>");
    EXPECT_EQ(refused.size(), 1);
    EXPECT_FALSE(model.setData(valueAt({0, 2, 3}), QStringLiteral("<CAFE>")));
    ASSERT_EQ(refused.size(), 2);
    EXPECT_NE(refused[1][0].value<TRVError>().description().find("too long"), std::string::npos);
    EXPECT_EQ(text({0, 2, 3}, Model::ValueColumn), "<0A 0B>");
    // Integers and strings.
    EXPECT_TRUE(model.setData(valueAt({0, 1}), QStringLiteral("-42")));
    EXPECT_EQ(text({0, 1}, Model::ValueColumn), "-42");
    // What is no whole integer is refused with what is allowed, and the value stays.
    for (const char* bad : {"abc", "12abc", "1e3", "99999999999999999999"}) {
        const auto before = refused.size();
        EXPECT_FALSE(model.setData(valueAt({0, 1}), QString::fromUtf8(bad))) << bad;
        ASSERT_EQ(refused.size(), before + 1) << bad;
        EXPECT_NE(refused.back()[0].value<TRVError>().description().find("in hexadecimal after 0x"),
                  std::string::npos);
        EXPECT_EQ(text({0, 1}, Model::ValueColumn), "-42");
    }
    EXPECT_TRUE(model.setData(valueAt({0, 1}), QStringLiteral("0x1F")));
    EXPECT_EQ(text({0, 1}, Model::ValueColumn), "31");
    EXPECT_TRUE(model.setData(valueAt({0, 0}), QStringLiteral("three")));
    EXPECT_EQ(text({0, 0}, Model::ValueColumn), "three");
    // Containers have no value to edit.
    EXPECT_FALSE(model.setData(valueAt({0, 3}), QStringLiteral("x")));
}

TEST_F(ItemModelTest, SameValueAgainIsNoEdit) {
    int changes = 0;
    Subscription s = NotificationCenter::defaultCenter().addObserver<TRVPropertyListNodeChangeNotification>(
        [&](const TRVPropertyListNodeChangeNotification&) { ++changes; });
    EXPECT_TRUE(model.setData(at({0, 0}, Model::ValueColumn), QStringLiteral("two")));
    EXPECT_TRUE(model.setData(at({0, 2, 1}, Model::ValueColumn), 2.5));
    EXPECT_EQ(changes, 0);
}

TEST_F(ItemModelTest, DatesShowTheTimeWhenAsked) {
    model.setShowsTimeInDates(true);
    EXPECT_EQ(text({0, 2, 2}, Model::ValueColumn), "Jan 2, 2001, 1:01:01 AM");
    model.setShowsTimeInDates(false);
    EXPECT_EQ(text({0, 2, 2}, Model::ValueColumn), "Jan 2, 2001");
}

TEST_F(ItemModelTest, ManagedColumnAsksOnlyAboutFirstLevelDictionaryEntries) {
    std::vector<std::string> asked;
    model.setManagedPredicate([&](const TRVPropertyListNode& node) {
        asked.push_back(node.key());
        return node.key() == "A";
    });
    EXPECT_EQ(text({0, 1}, Model::ManagedColumn), QString(QChar(0x2713)));
    EXPECT_EQ(text({0, 0}, Model::ManagedColumn), " ");
    EXPECT_EQ(text({0, 3, 0}, Model::ManagedColumn), " ");
    EXPECT_EQ(text({0}, Model::ManagedColumn), " ");
    EXPECT_EQ(asked, (std::vector<std::string>{"A", "b"}));
}

TEST_F(ItemModelTest, ReplacingTheRootAndAnEmptyDocument) {
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setRootNode(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    model.setRootNode(treeFromXML("<array><string>s</string></array>"));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(text({0, 0}, Model::ValueColumn), "s");
    EXPECT_TRUE(reset.isEmpty());
    // Changes of a tree the model does not show are ignored.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    root->insertObject(TRVPropertyListNode::init(), 0);
    EXPECT_TRUE(inserted.isEmpty());
}

TEST_F(ItemModelTest, SortProxyArrangesByColumnAndBackToDocumentOrder) {
    TRVPropertyListSortProxy proxy;
    proxy.setSourceModel(&model);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Warning);
    const QModelIndex proxyRoot = proxy.index(0, 0);
    auto keys = [&] {
        QStringList k;
        for (int r = 0; r < proxy.rowCount(proxyRoot); ++r)
            k << proxy.index(r, 0, proxyRoot).data().toString();
        return k;
    };
    EXPECT_FALSE(proxy.isSorted());
    EXPECT_EQ(keys(), (QStringList{"b", "A", "list", "nested"}));
    proxy.sort(Model::KeyColumn, Qt::AscendingOrder);
    EXPECT_TRUE(proxy.isSorted());
    EXPECT_EQ(keys(), (QStringList{"A", "b", "list", "nested"}));
    proxy.sort(Model::TypeColumn, Qt::AscendingOrder);  // Array, Dictionary, String, Integer
    EXPECT_EQ(keys(), (QStringList{"list", "nested", "b", "A"}));
    // An edit while sorted moves the row.
    model.setData(model.index(0, 0, model.index(0, 0)), QStringLiteral("zz"));
    proxy.sort(Model::KeyColumn, Qt::AscendingOrder);
    EXPECT_EQ(keys(), (QStringList{"A", "list", "nested", "zz"}));
    proxy.clearSort();
    EXPECT_FALSE(proxy.isSorted());
    EXPECT_EQ(keys(), (QStringList{"zz", "A", "list", "nested"}));
}

}  // namespace
}  // namespace orv
