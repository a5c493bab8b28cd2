#pragma once
// The data formatter's typing check for a line edit: an edit that inserts a character other than
// white space, angle brackets or hexadecimal digits is refused.

#include <QValidator>

#include "model/TRVDataFormatter.h"

namespace orv {

class DataFormatterValidator : public QValidator {
    Q_OBJECT
public:
    explicit DataFormatterValidator(QObject* parent = nullptr) : QValidator(parent) {}

    // The text the edit starts from.
    void setOriginalText(const QString& text) { previous_ = text; }

    State validate(QString& input, int& pos) const override;

private:
    TRVDataFormatter formatter_;
    mutable QString previous_;
};

}  // namespace orv
