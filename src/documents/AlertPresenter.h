#pragma once
// One way to ask the user a question: window-modal on a window (a sheet) or application-modal.
// The application shows message boxes; tests script the answers.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

#include "platform/TRVError.h"

namespace orv {

struct AlertRequest {
    enum class Style { Informational, Warning, Critical };

    QString messageText;
    QString informativeText;
    QStringList buttons;    // in the order given; at least one
    int defaultButton = 0;  // index chosen by Return
    int escapeButton = -1;  // index chosen by Escape; -1: the last button
    Style style = Style::Warning;
    QPointer<QWidget> window;  // window-modal on it when set, else application-modal

    // An error as the user sees it: its description, then its reason and suggestion, and "OK".
    static AlertRequest forError(const TRVError& error, QWidget* window = nullptr);
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Calls done exactly once with the index of the chosen button, possibly after present returned.
    virtual void present(const AlertRequest& request, std::function<void(int button)> done) = 0;
};

// QMessageBox, opened without a nested event loop.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    void present(const AlertRequest& request, std::function<void(int button)> done) override;
};

// Records every question and answers it at once from a queue of button titles.
class ScriptedAlertPresenter final : public AlertPresenter {
public:
    void answer(const QString& buttonTitle) { answers_.push_back(buttonTitle); }
    void present(const AlertRequest& request, std::function<void(int button)> done) override;

    const std::vector<AlertRequest>& questions() const { return questions_; }
    // Questions that found no queued answer or whose answer named no button of theirs; each
    // was answered with its escape button.
    int unexpectedQuestions() const { return unexpected_; }
    std::size_t pendingAnswers() const { return answers_.size(); }
    void clear();

private:
    std::deque<QString> answers_;
    std::vector<AlertRequest> questions_;
    int unexpected_ = 0;
};

}  // namespace orv
