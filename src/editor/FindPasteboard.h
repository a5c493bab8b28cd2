#pragma once
// The text the application's find fields share: what is searched for in one window is there
// when the find bar of another, or the find window, comes up. (A Mac keeps it in a system-wide
// find pasteboard; a Linux desktop has none, so it lives in the application.)

#include <QObject>
#include <QString>

namespace orv {

class FindPasteboard : public QObject {
    Q_OBJECT
public:
    static FindPasteboard& general();

    bool hasString() const { return !string_.isEmpty(); }
    const QString& string() const { return string_; }
    // Tells every find field when the text changes.
    void setString(const QString& text);

signals:
    void stringChanged(const QString& text);

private:
    QString string_;
};

}  // namespace orv
