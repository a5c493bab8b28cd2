#include "shell/TRVAboutPanel.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include "editor/EditorIcons.h"
#include "shell/TRVApplicationSupport.h"

namespace orv {

namespace {

// Slow enough to read: one pixel every 60 ms.
constexpr int kScrollInterval = 60;

}  // namespace

TRVAboutPanel::TRVAboutPanel(const QString& applicationName, const QString& version, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TRVAboutPanel"));
    setWindowTitle(TRVApplicationSupport::tr("About %1").arg(applicationName));

    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout();
    iconLabel_ = new QLabel(this);
    const QIcon icon = EditorIcons::named(QStringLiteral("Orvendal"));
    if (!icon.isNull())
        iconLabel_->setPixmap(icon.pixmap(64, 64));
    else
        iconLabel_->hide();
    header->addWidget(iconLabel_, 0, Qt::AlignTop);

    auto* identity = new QVBoxLayout();
    nameLabel_ = new QLabel(applicationName, this);
    QFont nameFont = nameLabel_->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.5);
    nameLabel_->setFont(nameFont);
    versionLabel_ = new QLabel(version, this);
    copyrightLabel_ = new QLabel(copyrightText(), this);
    for (QLabel* label : {nameLabel_.data(), versionLabel_.data(), copyrightLabel_.data()}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        identity->addWidget(label);
    }
    identity->addStretch();
    header->addLayout(identity, 1);
    layout->addLayout(header);

    credits_ = new QTextBrowser(this);
    credits_->setOpenExternalLinks(true);
    credits_->setHtml(creditsHtml());
    credits_->setMinimumSize(360, 160);
    credits_->setMaximumHeight(200);
    layout->addWidget(credits_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    scrollTimer_ = new QTimer(this);
    scrollTimer_->setInterval(kScrollInterval);
    connect(scrollTimer_, &QTimer::timeout, this, &TRVAboutPanel::scrollStep);
    // Any move of the credits that the panel did not make is the user's.
    connect(credits_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!scrollingItself_)
            stopForGood();
    });
    credits_->installEventFilter(this);
    credits_->viewport()->installEventFilter(this);
    credits_->verticalScrollBar()->installEventFilter(this);
}

QString TRVAboutPanel::copyrightText() {
    return TRVApplicationSupport::tr("Copyright © 2026 Veltran. All rights reserved.");
}

QString TRVAboutPanel::creditsHtml() {
    struct Library {
        const char* name;
        const char* use;
        const char* licence;
    };
    const Library libraries[] = {
        {"Qt 6", QT_TRANSLATE_NOOP("TRVApplicationSupport", "windows, text, networking"),
         "GNU Lesser General Public License v3 (LGPLv3)"},
        {"Expat", QT_TRANSLATE_NOOP("TRVApplicationSupport", "reading XML property lists"), "MIT License (MIT)"},
        {"GoogleTest", QT_TRANSLATE_NOOP("TRVApplicationSupport", "tests only, not part of the application"),
         "BSD 3-Clause License (BSD-3-Clause)"},
        {"Google Benchmark",
         QT_TRANSLATE_NOOP("TRVApplicationSupport", "benchmarks only, not part of the application"),
         "Apache License 2.0 (Apache-2.0)"},
    };
    QString html = QStringLiteral("<p align=\"center\">%1</p>")
                       .arg(TRVApplicationSupport::tr("Orvendal is built with:").toHtmlEscaped());
    for (const Library& library : libraries)
        html += QStringLiteral("<p align=\"center\"><b>%1</b><br>%2<br><i>%3</i></p>")
                    .arg(QString::fromUtf8(library.name).toHtmlEscaped(), TRVApplicationSupport::tr(library.use).toHtmlEscaped(),
                         QString::fromUtf8(library.licence).toHtmlEscaped());
    html += QStringLiteral("<p align=\"center\">%1</p>")
                .arg(TRVApplicationSupport::tr("Thank you to everyone who made them.").toHtmlEscaped());
    return html;
}

bool TRVAboutPanel::isAutoScrolling() const {
    return scrollTimer_->isActive();
}

void TRVAboutPanel::scrollStep() {
    QScrollBar* bar = credits_->verticalScrollBar();
    if (bar->value() >= bar->maximum()) {
        scrollTimer_->stop();  // at the end the credits stay
        return;
    }
    scrollingItself_ = true;
    bar->setValue(bar->value() + 1);
    scrollingItself_ = false;
}

void TRVAboutPanel::stopForGood() {
    stoppedByUser_ = true;
    updateTimer();
}

void TRVAboutPanel::updateTimer() {
    const bool run = isVisible() && !stoppedByUser_ && !hovered_;
    if (run && !scrollTimer_->isActive())
        scrollTimer_->start();
    else if (!run)
        scrollTimer_->stop();
}

void TRVAboutPanel::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    updateTimer();
}

void TRVAboutPanel::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    updateTimer();
}

bool TRVAboutPanel::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Enter:
            hovered_ = true;
            updateTimer();
            break;
        case QEvent::Leave:
            hovered_ = false;
            updateTimer();
            break;
        case QEvent::Wheel:
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
            stopForGood();
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace orv
