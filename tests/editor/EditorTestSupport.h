#pragma once
// Helpers of the editor tests: node trees from XML text, and a message handler that turns every
// complaint of QAbstractItemModelTester into a test failure.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QLoggingCategory>
#include <memory>
#include <string>

#include "model/TRVPropertyListNode.h"
#include "model/TRVPropertyListSerialization.h"

#include <QString>
#include <QStringList>
#include <ostream>

// Test failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (const QString& text : list)
        *os << ' ' << '"' << text.toStdString() << '"';
    *os << " }";
}

namespace orv::testing {

inline std::shared_ptr<TRVPropertyListNode> treeFromXML(const std::string& body) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
    auto value = TRVPropertyListSerialization::propertyListWithData(xml);
    EXPECT_TRUE(value.has_value()) << body;
    return value ? TRVPropertyListNode::initWithPropertyList(*value) : nullptr;
}

// Installs itself for its lifetime; every warning of the model tester fails the running test.
class ModelTesterFailures {
public:
    ModelTesterFailures() { previous_ = qInstallMessageHandler(&handle); }
    ~ModelTesterFailures() { qInstallMessageHandler(previous_); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg && context.category &&
            QByteArray(context.category) == "qt.modeltest")
            ADD_FAILURE() << "QAbstractItemModelTester: " << message.toStdString();
    }
    QtMessageHandler previous_ = nullptr;
};

}  // namespace orv::testing
