#pragma once
// The application base's own table of texts, shared by the delegate and its panels.

#include <QCoreApplication>

namespace orv {

struct TRVApplicationSupport {
    Q_DECLARE_TR_FUNCTIONS(TRVApplicationSupport)
};

}  // namespace orv
