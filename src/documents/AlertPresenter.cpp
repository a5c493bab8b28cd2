/*
 * Turns errors into alert requests and presents requests either in a self-deleting QMessageBox or
 * from a scripted queue of answers. Both presenters resolve the Escape choice through escapeIndex,
 * so a test and the real box fall back to the same button. The message box reports the chosen
 * index later through its finished signal; the scripted presenter records the request and answers
 * before present returns.
 */
#include "documents/AlertPresenter.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace orv {

namespace {

// A negative or out-of-range escapeButton falls back to the last button: -1 with three buttons
// gives 2, and with no buttons gives -1.
int escapeIndex(const AlertRequest& request) {
    if (request.escapeButton >= 0 && request.escapeButton < request.buttons.size())
        return request.escapeButton;
    return int(request.buttons.size()) - 1;
}

// Warning, and any value outside the listed styles, gets the warning icon.
QMessageBox::Icon iconFor(AlertRequest::Style style) {
    switch (style) {
        case AlertRequest::Style::Informational:
            return QMessageBox::Information;
        case AlertRequest::Style::Critical:
            return QMessageBox::Critical;
        case AlertRequest::Style::Warning:
            break;
    }
    return QMessageBox::Warning;
}

}  // namespace

AlertRequest AlertRequest::forError(const TRVError& error, QWidget* window) {
    AlertRequest request;
    request.messageText = QString::fromStdString(error.description());
    QStringList details;
    // The reason and the suggestion are added only when present, joined by one space, so an error
    // with neither leaves informativeText empty.
    for (const char* key : {kLocalizedFailureReasonKey, kLocalizedRecoverySuggestionKey})
        if (auto text = error.userInfoValue(key); !text.empty())
            details << QString::fromStdString(text);
    request.informativeText = details.join(u' ');
    request.buttons = {QObject::tr("OK")};
    request.style = Style::Critical;
    request.window = window;
    return request;
}

void MessageBoxAlertPresenter::present(const AlertRequest& request, std::function<void(int)> done) {
    auto* box = new QMessageBox(request.window);
    // Qt deletes the box once it closes, because present returns long before the answer arrives
    // and nothing else holds it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(iconFor(request.style));
    box->setText(request.messageText);
    box->setInformativeText(request.informativeText);
    box->setWindowModality(request.window ? Qt::WindowModal : Qt::ApplicationModal);
    // An empty list still gets an OK button, so the escape lookup below always has a button to
    // index.
    QStringList titles = request.buttons.isEmpty() ? QStringList{QObject::tr("OK")} : request.buttons;
    std::vector<QAbstractButton*> buttons;
    for (const QString& title : titles)
        buttons.push_back(box->addButton(title, QMessageBox::ActionRole));
    // An out-of-range default leaves the box's own default choice in place.
    if (request.defaultButton >= 0 && request.defaultButton < int(buttons.size()))
        box->setDefaultButton(static_cast<QPushButton*>(buttons[std::size_t(request.defaultButton)]));
    // escapeIndex is negative only for an empty button list, and that list was replaced by the
    // single OK button at index 0.
    const int escape = escapeIndex(request) < 0 ? 0 : escapeIndex(request);
    box->setEscapeButton(buttons[std::size_t(escape)]);
    // finished fires once, whether a button was clicked or the box was closed otherwise.
    auto callback = std::make_shared<std::function<void(int)>>(std::move(done));
    // When no listed button matches clickedButton, the escape index is reported.
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, escape, callback](int) {
        int chosen = escape;
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] == box->clickedButton())
                chosen = int(i);
        // An empty done is allowed and simply gets no answer.
        if (*callback)
            (*callback)(chosen);
    });
    // open() makes any dialog window-modal; an application-modal one is shown as it is.
    if (request.window)
        box->open();
    else
        box->show();
}

void ScriptedAlertPresenter::present(const AlertRequest& request, std::function<void(int)> done) {
    // The request is recorded before answering, so questions() also holds those answered
    // unexpectedly.
    questions_.push_back(request);
    int chosen = -1;
    if (!answers_.empty()) {
        // indexOf gives -1 when the queued title names none of this request's buttons; the answer
        // is still used up.
        chosen = int(request.buttons.indexOf(answers_.front()));
        answers_.pop_front();
    }
    if (chosen < 0) {
        ++unexpected_;
        // With buttons {Save, Cancel} and the queued answer "Discard", chosen is -1, the count
        // rises to 1 and the answer is 1, the last button.
        chosen = escapeIndex(request);
    }
    // Answered at once, before present returns.
    if (done)
        done(chosen);
}

void ScriptedAlertPresenter::clear() {
    answers_.clear();
    questions_.clear();
    unexpected_ = 0;
}

}  // namespace orv
