#include "shell/PreferencePanelController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include "editor/ValueFormatting.h"
#include "platform/ApplicationNotifications.h"
#include "platform/NotificationCenter.h"
#include "shell/ApplicationDelegate.h"

namespace orv {

PreferencePanelController::PreferencePanelController() {
    loadWindow();
}

PreferencePanelController::PreferencePanelController(QWidget* window) : TRVSingletonWindowController(window) {
    loadWindow();
}

QWidget* PreferencePanelController::loadWindowDefinition() {
    auto* window = new QWidget(nullptr, Qt::Dialog);
    window->setWindowTitle(tr("Settings"));
    // A panel closes with Escape (its choices take effect as they are made).
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    close->setContext(Qt::WindowShortcut);
    QObject::connect(close, &QShortcut::activated, window, &QWidget::close);
    auto* layout = new QVBoxLayout(window);

    auto* dates = new QGroupBox(tr("Dates in the editor"), window);
    auto* datesLayout = new QFormLayout(dates);
    auto* dateOnly = new QRadioButton(tr("Date only"), dates);
    auto* dateAndTime = new QRadioButton(tr("Date and time"), dates);
    dateOnlySampleField_ = new QLabel(dates);
    dateAndTimeSampleField_ = new QLabel(dates);
    for (QLabel* sample : {dateOnlySampleField_.data(), dateAndTimeSampleField_.data()})
        sample->setEnabled(false);  // samples, drawn as secondary text
    datesLayout->addRow(dateOnly, dateOnlySampleField_);
    datesLayout->addRow(dateAndTime, dateAndTimeSampleField_);
    dateStyleGroup_ = new QButtonGroup(window);
    dateStyleGroup_->addButton(dateOnly, 0);
    dateStyleGroup_->addButton(dateAndTime, 1);
    layout->addWidget(dates);

    privilegedSupportButton_ = new QCheckBox(tr("Offer to save files that only an administrator may change"), window);
    updateModeButton_ = new QCheckBox(tr("Check for updates automatically"), window);
    layout->addWidget(privilegedSupportButton_);
    layout->addWidget(updateModeButton_);
    layout->addStretch();
    return window;
}

void PreferencePanelController::windowDidLoad() {
    // One moment, shown both ways.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    if (dateOnlySampleField_)
        dateOnlySampleField_->setText(locale.toString(now, ValueFormatting::datePattern(false, locale)));
    if (dateAndTimeSampleField_)
        dateAndTimeSampleField_->setText(locale.toString(now, ValueFormatting::datePattern(true, locale)));
    showSettings();

    // The controls are bound to the settings; only the date style choice has an action.
    if (dateStyleGroup_)
        connect(dateStyleGroup_, &QButtonGroup::idClicked, this, [this](int style) {
            if (ApplicationDelegate* delegate = ApplicationDelegate::shared())
                delegate->setPreferredDateFormatterStyle(static_cast<unsigned long long>(style));
            changeDateFormatStyle();
        });
    if (privilegedSupportButton_)
        connect(privilegedSupportButton_, &QAbstractButton::toggled, this, [](bool on) {
            if (ApplicationDelegate* delegate = ApplicationDelegate::shared())
                delegate->setShouldSupportPrivilegedAccess(on);
        });
    if (updateModeButton_)
        connect(updateModeButton_, &QAbstractButton::toggled, this, [](bool on) {
            if (ApplicationDelegate* delegate = ApplicationDelegate::shared())
                delegate->setAutomaticUpdateCheck(on);
        });
}

void PreferencePanelController::showSettings() {
    ApplicationDelegate* delegate = ApplicationDelegate::shared();
    const bool withTime = delegate && delegate->preferredDateFormatterStyle() != 0;
    if (QAbstractButton* button = dateStyleButton(withTime ? 1 : 0))
        button->setChecked(true);
    if (privilegedSupportButton_)
        privilegedSupportButton_->setChecked(!delegate || delegate->shouldSupportPrivilegedAccess());
    if (updateModeButton_)
        updateModeButton_->setChecked(delegate && delegate->automaticUpdateCheck());
}

QAbstractButton* PreferencePanelController::dateStyleButton(int style) const {
    return dateStyleGroup_ ? dateStyleGroup_->button(style) : nullptr;
}

void PreferencePanelController::changeDateFormatStyle() {
    NotificationCenter::defaultCenter().post(DateFormatStyleDidChange{this}, this);
}

}  // namespace orv
