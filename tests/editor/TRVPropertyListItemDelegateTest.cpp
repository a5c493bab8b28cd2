#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyleOptionViewItem>
#include <QTimeZone>

#include "EditorTestSupport.h"
#include "editor/DataFormatterValidator.h"
#include "editor/TRVPropertyListItemDelegate.h"
#include "editor/TRVPropertyListItemModel.h"

namespace orv {
namespace {

using Model = TRVPropertyListItemModel;

class ItemDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = testing::treeFromXML(
            "<dict><key>flag</key><true/><key>bytes</key><data>yv4=</data><key>when</key>"
            "<date>2001-01-02T01:01:01Z</date><key>ratio</key><real>0.125</real><key>text</key>"
            "<string>one\ntwo</string><key>n</key><integer>7</integer></dict>");
        model.setLocale(QLocale::c());
        model.setRootNode(root);
    }
    QModelIndex value(int row) const { return model.index(row, Model::ValueColumn, model.index(0, 0)); }
    std::unique_ptr<QWidget> editorFor(const QModelIndex& index) {
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), index));
        delegate.setEditorData(editor.get(), index);
        return editor;
    }

    QWidget parent;
    std::shared_ptr<TRVPropertyListNode> root;
    Model model;
    TRVPropertyListItemDelegate delegate;
};

TEST_F(ItemDelegateTest, EachTypeGetsItsEditor) {
    auto flag = editorFor(value(0));
    auto* box = qobject_cast<QComboBox*>(flag.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), "No");
    EXPECT_EQ(box->itemText(1), "Yes");
    EXPECT_EQ(box->currentIndex(), 1);
    box->setCurrentIndex(0);
    delegate.setModelData(box, &model, value(0));
    EXPECT_EQ(value(0).data().toString(), "No");

    auto bytes = editorFor(value(1));
    auto* line = qobject_cast<QLineEdit*>(bytes.get());
    ASSERT_NE(line, nullptr);
    EXPECT_NE(qobject_cast<const DataFormatterValidator*>(line->validator()), nullptr);
    EXPECT_EQ(line->text(), "<CA FE>");
    line->setText("<01>");
    delegate.setModelData(line, &model, value(1));
    EXPECT_EQ(value(1).data().toString(), "<01>");

    auto when = editorFor(value(2));
    auto* date = qobject_cast<QDateTimeEdit*>(when.get());
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->displayFormat(), "d MMM yyyy");
    EXPECT_EQ(date->dateTime(), QDateTime(QDate(2001, 1, 2), QTime(1, 1, 1), QTimeZone::utc()));
    delegate.setShowsTimeInDates(true);
    auto withTime = editorFor(value(2));
    EXPECT_EQ(qobject_cast<QDateTimeEdit*>(withTime.get())->displayFormat(), "d MMM yyyy, HH:mm:ss");

    auto ratio = editorFor(value(3));
    line = qobject_cast<QLineEdit*>(ratio.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "0.125");
    line->setText("1.5e1");
    delegate.setModelData(line, &model, value(3));
    EXPECT_EQ(value(3).data().toString(), "15");

    auto text = editorFor(value(4));
    auto* multi = qobject_cast<QPlainTextEdit*>(text.get());
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->toPlainText(), "one\ntwo");

    auto type = editorFor(model.index(5, Model::TypeColumn, model.index(0, 0)));
    box = qobject_cast<QComboBox*>(type.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 9);
    EXPECT_EQ(box->currentIndex(), 5);
    EXPECT_EQ(box->itemText(5), "Integer");
    box->setCurrentIndex(4);
    delegate.setModelData(box, &model, model.index(5, Model::TypeColumn, model.index(0, 0)));
    EXPECT_EQ(model.index(5, Model::TypeColumn, model.index(0, 0)).data().toString(), "String");
    EXPECT_EQ(value(5).data().toString(), "7");
}

}  // namespace
}  // namespace orv
