// The application's presenters: a message box and file dialogs, driven as a user would.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "DocumentTestSupport.h"

using namespace orv;
using namespace orv::testing;

namespace {

template <class Dialog>
Dialog* openDialog(QWidget* parent) {
    // Looks for a visible dialog of the type among the top-level widgets, and failing that among
    // the parent's children. waitUntil gives up after a second, and whatever was found then is
    // returned, possibly nullptr, so callers assert on it.
    Dialog* found = nullptr;
    waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible())
                found = dialog;
        if (parent && !found)
            found = parent->findChild<Dialog*>();
        return found && found->isVisible();
    });
    return found;
}

}  // namespace

TEST(MessageBoxAlertPresenter, ShowsASheetAndAnswersWithTheClickedButton) {
    QWidget window;
    window.show();
    MessageBoxAlertPresenter presenter;
    AlertRequest request;
    request.messageText = "Do you want to save the changes made to the document “a”?";
    request.informativeText = "Your changes will be lost if you don’t save them.";
    request.buttons = {"Save", "Don’t Save", "Cancel"};
    // Answers are indexes into buttons: index 2 is "Cancel", and clicking "Don’t Save" yields 1.
    request.escapeButton = 2;
    request.window = &window;
    std::optional<int> answer;
    // The test expects present to return with no answer yet; the callback fires only after a
    // button is pressed and events are processed.
    presenter.present(request, [&](int button) { answer = button; });
    EXPECT_FALSE(answer.has_value()) << "the question stays open without blocking";

    auto* box = openDialog<QMessageBox>(&window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_EQ(box->text(), request.messageText);
    EXPECT_EQ(box->informativeText(), request.informativeText);
    QStringList titles;
    QAbstractButton* dontSave = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        titles << button->text();
        if (button->text() == "Don’t Save")
            dontSave = button;
    }
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Cancel", "Don’t Save", "Save"}));
    // "Save" is expected to be the default button even though the request names only an escape
    // button.
    EXPECT_EQ(box->defaultButton()->text(), "Save");
    EXPECT_EQ(box->escapeButton()->text(), "Cancel");
    ASSERT_NE(dontSave, nullptr);
    dontSave->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, 1);

    // Escape chooses the escape button; without a window the question is application-modal.
    request.window = nullptr;
    // Cleared so that the wait below sees only the second reply.
    answer.reset();
    presenter.present(request, [&](int button) { answer = button; });
    box = openDialog<QMessageBox>(nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    // Escape triggers the escape button, so the answer is its index, 2.
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, 2);
}

TEST_F(DocumentFixture, TheSaveDialogGivesThePathAndTheChosenType) {
    QWidget window;
    window.show();
    FileDialogPanelPresenter presenter;
    SavePanelRequest request;
    request.title = "Save As";
    request.directory = dir;
    request.suggestedName = "notes.lines";
    request.types = {{kLinesType, "Lines", {"lines"}}, {kShoutType, "Shout", {"shout"}}};
    request.selectedType = kShoutType;
    request.window = &window;
    // The outer optional tells "not answered yet" apart from an answer; the inner one is empty
    // when the panel is cancelled.
    std::optional<std::optional<SavePanelResult>> answer;
    presenter.runSavePanel(request, [&](std::optional<SavePanelResult> result) { answer = std::move(result); });

    auto* dialog = openDialog<QFileDialog>(&window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // The filter is built from the selected type's name and extension, "Shout" and "shout", and
    // the same extension becomes the default suffix.
    EXPECT_EQ(dialog->selectedNameFilter(), "Shout (*.shout)");
    EXPECT_EQ(dialog->defaultSuffix(), "shout");
    dialog->selectFile(QString::fromStdString((dir / "chosen").string()));
    static_cast<QDialog*>(dialog)->accept();  // as the Save or Open button does
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->type, kShoutType);
    // Only the folder and the type are checked, because the chosen name may gain the default
    // suffix.
    EXPECT_EQ((*answer)->path.parent_path(), dir);

    // Cancelling gives nothing.
    answer.reset();
    presenter.runSavePanel(request, [&](std::optional<SavePanelResult> result) { answer = std::move(result); });
    dialog = openDialog<QFileDialog>(&window);
    ASSERT_NE(dialog, nullptr);
    // Rejecting stands for Cancel; the callback still runs, with an empty result.
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
}

TEST_F(DocumentFixture, TheOpenDialogOffersEveryFile) {
    // The extension matches neither type, but the panel must still let the user pick the file,
    // since types are decided by contents.
    const fs::path path = file("notes.txt", "LINES\na");
    FileDialogPanelPresenter presenter;
    OpenPanelRequest request;
    request.directory = dir;
    std::optional<std::vector<fs::path>> answer;
    // The request names no types, so every file should be offered: the filter list is either empty
    // or a single all-files filter.
    presenter.runOpenPanel(request, [&](std::vector<fs::path> paths) { answer = std::move(paths); });
    auto* dialog = openDialog<QFileDialog>(nullptr);
    ASSERT_NE(dialog, nullptr);
    // ExistingFiles lets the user choose several files; without a window the dialog is
    // application-modal.
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(dialog->nameFilters().isEmpty() || dialog->nameFilters() == QStringList{"All Files (*)"});
    dialog->selectFile(QString::fromStdString(path.string()));
    static_cast<QDialog*>(dialog)->accept();  // as the Save or Open button does
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::vector<fs::path>{path});
}
