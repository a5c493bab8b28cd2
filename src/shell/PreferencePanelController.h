#pragma once
// The application's settings panel: how the editor shows dates (date only, or date and time, each
// with a sample of now), whether files that only an administrator may write are offered to be
// saved with administrator rights, and whether updates are looked for automatically.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QPointer>

#include "shell/TRVSingletonWindowController.h"

namespace orv {

class PreferencePanelController : public TRVSingletonWindowController {
    Q_OBJECT
public:
    static PreferencePanelController* sharedController() { return sharedInstance<PreferencePanelController>(); }
    static QString windowRestorationIdentifier() { return QStringLiteral("PreferencePanel"); }
    static void restoreWindowWithIdentifier(const QString& identifier, const QVariantMap& state,
                                            const RestoreCompletion& completion) {
        restoreWindowOfClass<PreferencePanelController>(identifier, state, completion);
    }
    QString restorationIdentifier() const override { return windowRestorationIdentifier(); }

    // Outlets of the window (none when the window was given from outside).
    QLabel* dateOnlySampleField() const { return dateOnlySampleField_; }
    QLabel* dateAndTimeSampleField() const { return dateAndTimeSampleField_; }
    QAbstractButton* privilegedSupportButton() const { return privilegedSupportButton_; }
    QAbstractButton* updateModeButton() const { return updateModeButton_; }
    // The two choices of the date style: 0 date only, 1 date and time.
    QAbstractButton* dateStyleButton(int style) const;

    // The date style choice's action: tells every window that dates look different now.
    void changeDateFormatStyle();

protected:
    QWidget* loadWindowDefinition() override;
    void windowDidLoad() override;

private:
    friend class TRVSingletonWindowController;
    PreferencePanelController();
    explicit PreferencePanelController(QWidget* window);

    void showSettings();

    QPointer<QLabel> dateOnlySampleField_;
    QPointer<QLabel> dateAndTimeSampleField_;
    QPointer<QAbstractButton> privilegedSupportButton_;
    QPointer<QAbstractButton> updateModeButton_;
    QPointer<QButtonGroup> dateStyleGroup_;
};

}  // namespace orv
