#pragma once
// The application's about panel: its icon, name, version and copyright, and credits naming the
// libraries it uses with their licences. The credits scroll slowly by themselves until the user
// scrolls them; they wait while the pointer is over them.

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTextBrowser>

class QTimer;

namespace orv {

class TRVAboutPanel : public QDialog {
    Q_OBJECT
public:
    TRVAboutPanel(const QString& applicationName, const QString& version, QWidget* parent = nullptr);

    // The credits as HTML: the libraries and their licences.
    static QString creditsHtml();
    static QString copyrightText();

    QLabel* iconLabel() const { return iconLabel_; }
    QLabel* nameLabel() const { return nameLabel_; }
    QLabel* versionLabel() const { return versionLabel_; }
    QLabel* copyrightLabel() const { return copyrightLabel_; }
    QTextBrowser* credits() const { return credits_; }

    // Whether the credits move by themselves now.
    bool isAutoScrolling() const;
    // One step of the slow scroll (what the timer does).
    void scrollStep();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopForGood();
    void updateTimer();

    QPointer<QLabel> iconLabel_;
    QPointer<QLabel> nameLabel_;
    QPointer<QLabel> versionLabel_;
    QPointer<QLabel> copyrightLabel_;
    QPointer<QTextBrowser> credits_;
    QTimer* scrollTimer_ = nullptr;
    bool stoppedByUser_ = false;
    bool hovered_ = false;
    bool scrollingItself_ = false;
};

}  // namespace orv
