#include "editor/TRVTextFinder.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>
#include <QWidget>
#include <vector>

#include "editor/FindPasteboard.h"
#include "platform/TRVInternalInconsistency.h"

namespace orv {

namespace {

using Range = TRVTextFinderClient::Range;

struct Piece {
    std::uint64_t location;
    QString text;
};

// The whole virtual text, piece by piece. A client that answers with nothing, or with a range
// that does not move on, ends the walk rather than looping.
std::vector<Piece> piecesOf(TRVTextFinderClient& client) {
    std::vector<Piece> pieces;
    const std::uint64_t length = client.stringLength();
    std::uint64_t at = 0;
    while (at < length) {
        Range range{at, 0};
        bool boundary = false;
        QString text = client.stringAtIndex(at, &range, &boundary);
        if (text.isEmpty() || range.location > at || range.location + range.length <= at)
            break;
        at = range.location + range.length;
        pieces.push_back({range.location, std::move(text)});
    }
    return pieces;
}

}  // namespace

TRVTextFinder::TRVTextFinder(QObject* parent) : QObject(parent) {}

TRVTextFinder::~TRVTextFinder() {
    delete bar_.data();
}

void TRVTextFinder::setFindBarContainer(QBoxLayout* layout, int index) {
    if (bar_ || !layout)
        return;
    bar_ = new QWidget;
    bar_->setObjectName(QStringLiteral("findBar"));
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(8, 4, 8, 4);
    field_ = new QLineEdit(bar_);
    field_->setObjectName(QStringLiteral("findField"));
    field_->setPlaceholderText(tr("Find"));
    field_->setClearButtonEnabled(true);
    auto* previous = new QToolButton(bar_);
    previous->setText(QStringLiteral("<"));
    previous->setToolTip(tr("Find Previous"));
    auto* next = new QToolButton(bar_);
    next->setText(QStringLiteral(">"));
    next->setToolTip(tr("Find Next"));
    ignoreCase_ = new QCheckBox(tr("Ignore Case"), bar_);
    ignoreCase_->setChecked(ignoresCase_);
    status_ = new QLabel(bar_);
    status_->setObjectName(QStringLiteral("findStatus"));
    // Room for the note from the start, so the field does not jump when it comes and goes.
    status_->setMinimumWidth(status_->fontMetrics().horizontalAdvance(tr("Not found")) + 4);
    auto* done = new QToolButton(bar_);
    done->setText(tr("Done"));
    row->addWidget(field_, 1);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(ignoreCase_);
    row->addWidget(status_);
    row->addWidget(done);
    layout->insertWidget(index, bar_);
    bar_->hide();

    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        searchString_ = text;
        FindPasteboard::general().setString(text);
        emit validityChanged();
        searchAsTyped();
    });
    // What another window searched for is here too, without searching by itself.
    connect(&FindPasteboard::general(), &FindPasteboard::stringChanged, this, [this](const QString& text) {
        if (text == searchString_)
            return;
        searchString_ = text;
        if (field_ && field_->text() != text)
            field_->setText(text);
        emit validityChanged();
    });
    if (FindPasteboard::general().hasString()) {
        searchString_ = FindPasteboard::general().string();
        field_->setText(searchString_);
    }
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        const bool backwards = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
        findNext(!backwards);
    });
    connect(previous, &QToolButton::clicked, this, [this] { findNext(false); });
    connect(next, &QToolButton::clicked, this, [this] { findNext(true); });
    connect(ignoreCase_, &QCheckBox::toggled, this, [this](bool on) { ignoresCase_ = on; });
    connect(done, &QToolButton::clicked, this, [this] { performAction(HideFindInterface); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), bar_, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { performAction(HideFindInterface); });
}

bool TRVTextFinder::isFindBarVisible() const {
    return bar_ && !bar_->isHidden();
}

QString TRVTextFinder::searchString() const {
    return searchString_;
}

void TRVTextFinder::setSearchString(const QString& text) {
    searchString_ = text;
    if (field_ && field_->text() != text)
        field_->setText(text);
    FindPasteboard::general().setString(text);
    emit validityChanged();
}

bool TRVTextFinder::ignoresCase() const {
    return ignoresCase_;
}

void TRVTextFinder::setIgnoresCase(bool ignore) {
    ignoresCase_ = ignore;
    if (ignoreCase_)
        ignoreCase_->setChecked(ignore);
}

QString TRVTextFinder::statusText() const {
    return status_ ? status_->text() : QString();
}

bool TRVTextFinder::validateAction(int tag) const {
    switch (tag) {
        case ShowFindInterface: return client_ != nullptr;
        case NextMatch:
        case PreviousMatch: return client_ && !searchString_.isEmpty();
        case SetSearchString: return client_ && client_->hasSelection();
        case HideFindInterface: return isFindBarVisible();
        default: return false;
    }
}

void TRVTextFinder::performAction(int tag) {
    if (!validateAction(tag))
        return;
    switch (tag) {
        case ShowFindInterface:
            if (bar_) {
                bar_->show();
                field_->setFocus(Qt::ShortcutFocusReason);
                field_->selectAll();
                emit validityChanged();
            }
            break;
        case NextMatch: findNext(true); break;
        case PreviousMatch: findNext(false); break;
        case SetSearchString: {
            // The selected part of the first piece: a whole key or value, or the text selected
            // in the key or value being edited.
            const Range selected = client_->firstSelectedRange();
            if (selected.length == 0)
                break;
            Range piece;
            bool boundary = false;
            const QString text = client_->stringAtIndex(selected.location, &piece, &boundary);
            if (text.isEmpty())
                break;
            const auto from = static_cast<qsizetype>(selected.location - piece.location);
            const auto length = static_cast<qsizetype>(
                std::min<std::uint64_t>(selected.length, piece.location + piece.length - selected.location));
            setSearchString(text.mid(from, length));
            break;
        }
        case HideFindInterface:
            if (status_)
                status_->clear();
            bar_->hide();
            emit validityChanged();
            break;
        default: break;
    }
}

bool TRVTextFinder::findNext(bool forward) {
    if (!client_ || searchString_.isEmpty())
        return false;
    const Range selected = client_->firstSelectedRange();
    const bool found = search(forward ? selected.location + selected.length : selected.location, forward);
    showStatus(found);
    return found;
}

void TRVTextFinder::searchAsTyped() {
    if (!client_)
        return;
    if (searchString_.isEmpty()) {
        showStatus(true);
        return;
    }
    // From the start of the selection, so a longer search text keeps the entry that matched.
    showStatus(search(client_->firstSelectedRange().location, true));
}

void TRVTextFinder::showStatus(bool found) {
    if (status_)
        status_->setText(found ? QString() : tr("Not found"));
}

bool TRVTextFinder::search(std::uint64_t from, bool forward) {
    const std::vector<Piece> pieces = piecesOf(*client_);
    if (pieces.empty())
        return false;
    const Qt::CaseSensitivity cs = ignoresCase_ ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const auto needle = searchString_.size();
    std::optional<Range> match;
    auto matchIn = [&](const Piece& p, qsizetype at) {
        match = Range{p.location + static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(needle)};
        return true;
    };
    // Forward: the first match starting at or after `from`, else (wrapping) the first at all.
    // Backward: the last match starting before `from`, else (wrapping) the last at all.
    auto scan = [&](bool wrapped) {
        if (forward) {
            for (const Piece& p : pieces) {
                const std::uint64_t end = p.location + static_cast<std::uint64_t>(p.text.size());
                if (!wrapped && end <= from)
                    continue;
                const qsizetype start = wrapped || from <= p.location ? 0 : static_cast<qsizetype>(from - p.location);
                const qsizetype at = p.text.indexOf(searchString_, start, cs);
                if (at >= 0)
                    return matchIn(p, at);
            }
        } else {
            for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
                const Piece& p = *it;
                if (!wrapped && p.location >= from)
                    continue;
                const qsizetype last =
                    wrapped ? -1 : static_cast<qsizetype>(std::min<std::uint64_t>(from - p.location, p.text.size())) - 1;
                if (!wrapped && last < 0)
                    continue;
                const qsizetype at = p.text.lastIndexOf(searchString_, last, cs);
                if (at >= 0)
                    return matchIn(p, at);
            }
        }
        return false;
    };
    if (!scan(false) && !scan(true))
        return false;
    try {
        client_->scrollRangeToVisible(*match);
    } catch (const TRVInternalInconsistency&) {
        // Logged by the client; the selection stays as it was.
        return false;
    }
    return true;
}

}  // namespace orv
