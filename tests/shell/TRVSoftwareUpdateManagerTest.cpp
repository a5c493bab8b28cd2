#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <filesystem>
#include <map>
#include <memory>

#include "documents/AlertPresenter.h"
#include "engine/SettingsStore.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "model/PlistDictionary.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/Log.h"
#include "shell/TRVApplicationDelegate.h"
#include "shell/TRVSoftwareUpdateManager.h"

// Test failures print texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace orv {
namespace {

namespace fs = std::filesystem;

// An HTTP server on 127.0.0.1 that answers from canned responses per path, on the test's own
// event loop (the manager's download loop serves it). It stops when it goes away.
class LocalHttpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        bool declareLength = true;
        bool stall = false;  // read the request, never answer
        QByteArray location;
    };

    LocalHttpServer() {
        if (!server_.listen(QHostAddress::LocalHost, 0))
            ADD_FAILURE() << "no port on 127.0.0.1";
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        });
    }
    ~LocalHttpServer() {
        server_.close();
        for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>())
            socket->abort();
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    void serve(const QString& path, Response response) { responses_[path] = std::move(response); }
    const QStringList& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }

private:
    // Answers each request as it is complete; the connection stays open for the next one unless
    // the body runs until the connection ends.
    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        for (qsizetype end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
            const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
            buffer.remove(0, end + 4);
            const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
            requests_.push_back(path);
            if (!answer(socket, path))
                return;
        }
    }

    bool answer(QTcpSocket* socket, const QString& path) {
        Response response;
        if (path.startsWith(QLatin1String("/loop/"))) {
            // Every step of the loop sends the client one further.
            response.status = 302;
            response.location = "/loop/" + QByteArray::number(path.mid(6).toInt() + 1);
        } else if (auto it = responses_.find(path); it != responses_.end()) {
            response = it->second;
        } else {
            response.status = 404;
            response.body = "not here";
        }
        if (response.stall)
            return false;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Canned\r\n";
        if (!response.location.isEmpty())
            head += "Location: " + response.location + "\r\n";
        if (response.declareLength)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        else
            head += "Connection: close\r\n";
        socket->write(head + "\r\n" + response.body);
        if (!response.declareLength) {
            socket->disconnectFromHost();
            return false;
        }
        return true;
    }

    QTcpServer server_;
    std::map<QString, Response> responses_;
    std::map<QTcpSocket*, QByteArray> buffers_;
    QStringList requests_;
};

constexpr double kReleaseDate = 770428800;  // 2025-06-01 00:00 UTC
const QString kDescriptionPath = QStringLiteral("/ProductRepository/Orvendal.plist");

PlistDictionary description(const char* version = "5.2", const char* minimumOS = "10E0") {
    PlistDictionary urls;
    urls.setObject(PlistValue::string("https://veltran.example/orvendal"), "en");
    urls.setObject(PlistValue::string("https://veltran.example/de/orvendal"), "de");
    PlistDictionary d;
    d.setObject(PlistValue::string("312"), kTRVBuildNumberKey);
    d.setObject(PlistValue::string(minimumOS), kTRVMinimumOSVersionKey);
    d.setObject(PlistValue::integer(4711), kTRVProductCodeKey);
    d.setObject(PlistValue::string("Orvendal"), kTRVProductNameKey);
    d.setObject(PlistValue::dictionary(urls), kTRVProductURLsKey);
    d.setObject(PlistValue::date(kReleaseDate), kTRVReleaseDateKey);
    d.setObject(PlistValue::string(version), kTRVVersionNumberKey);
    return d;
}

QByteArray plist(const PlistValue& value, TRVPropertyListFormat format = TRVPropertyListFormat::XML) {
    const auto bytes = TRVPropertyListSerialization::dataWithPropertyList(value, format);
    return bytes ? QByteArray::fromStdString(*bytes) : QByteArray();
}

LocalHttpServer::Response ok(QByteArray body) {
    LocalHttpServer::Response response;
    response.body = std::move(body);
    return response;
}

const QString kCouldNotContact = QStringLiteral("Could not contact update site");

class TRVSoftwareUpdateManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousVersion_ = QCoreApplication::applicationVersion();
        previousLocale_ = QLocale();
        QCoreApplication::setApplicationVersion(QStringLiteral("5.1"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qputenv(kUpdateBaseURLVariable, server.base().toUtf8());
    }
    void TearDown() override {
        qunsetenv(kUpdateBaseURLVariable);
        QCoreApplication::setApplicationVersion(previousVersion_);
        QLocale::setDefault(previousLocale_);
    }

    std::unique_ptr<TRVSoftwareUpdateManager> makeManager() {
        auto manager = TRVSoftwareUpdateManager::initWithProductIdentifier(QStringLiteral("Orvendal"));
        if (!manager)
            return manager;
        manager->setRequestTimeout(1000);
        manager->setSystemVersionCodeProvider([] { return 0x10F7; });
        manager->setAlertPresenter(&alerts);
        manager->setURLOpener([this](const QUrl& url) { opened.push_back(url); });
        return manager;
    }

    // The one alert of the check on request, answered with the button.
    AlertRequest alertOfCheck(TRVSoftwareUpdateManager& manager, const QString& answer = QStringLiteral("OK")) {
        alerts.clear();
        alerts.answer(answer);
        manager.runCheck();
        manager.runAlertWithResults();
        EXPECT_EQ(alerts.questions().size(), 1u);
        return alerts.questions().empty() ? AlertRequest{} : alerts.questions().front();
    }

    LocalHttpServer server;
    ScriptedAlertPresenter alerts;
    std::vector<QUrl> opened;

private:
    QString previousVersion_;
    QLocale previousLocale_;
};

TEST_F(TRVSoftwareUpdateManagerTest, ARelevantReleaseIsAnnouncedAndConnectOpensItsPage) {
    server.serve(kDescriptionPath, ok(plist(PlistValue::dictionary(description()))));
    auto manager = makeManager();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->appVersion(), 5.1);

    LogCapture log;
    const AlertRequest alert = alertOfCheck(*manager, QStringLiteral("Connect"));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(server.requests(), QStringList{kDescriptionPath});
    EXPECT_TRUE(manager->hasPerformedCheck());
    EXPECT_TRUE(manager->isRelevantUpdateAvailable());
    ASSERT_TRUE(manager->updateInfo());
    EXPECT_TRUE(isEqual(*manager->updateInfo(), PlistValue::dictionary(description())));
    EXPECT_EQ(manager->productCode(), 4711);
    EXPECT_EQ(manager->minimumOSVersionCode(), 0x10E0u);
    EXPECT_EQ(manager->localizedReleaseDateString(), "6/1/25");

    EXPECT_EQ(alert.messageText, "A new version is available");
    EXPECT_EQ(alert.informativeText,
              "The software package Orvendal, version 5.2 (Build 312), is available since 6/1/25.\nClick on the "
              "Connect button below to open the download web site and get detailed information.");
    EXPECT_EQ(alert.buttons, (QStringList{"Connect", "Cancel"}));
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://veltran.example/orvendal")});

    // The web page follows the user's language.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Switzerland));
    EXPECT_EQ(manager->localizedProductURL(), QUrl("https://veltran.example/de/orvendal"));
}

TEST_F(TRVSoftwareUpdateManagerTest, AValidReleaseThatIsNotNewerOrNeedsANewerSystemIsUpToDate) {
    struct Case {
        const char* app;
        const char* version;
        const char* minimumOS;
        TRVPropertyListFormat format;
    };
    const Case cases[] = {
        {"5.1", "5.2", "1100", TRVPropertyListFormat::XML},      // needs a newer system than 0x10F7
        {"5.9", "5.10", "10E0", TRVPropertyListFormat::Binary},  // 5.10 reads as 5.1
        {"5.1", "5.1.2", "10E0", TRVPropertyListFormat::XML},    // 5.1.2 reads as 5.1
    };
    for (const Case& c : cases) {
        QCoreApplication::setApplicationVersion(QString::fromLatin1(c.app));
        server.serve(kDescriptionPath,
                     ok(plist(PlistValue::dictionary(description(c.version, c.minimumOS)), c.format)));
        auto manager = makeManager();
        ASSERT_TRUE(manager);
        const AlertRequest alert = alertOfCheck(*manager);
        EXPECT_TRUE(manager->hasPerformedCheck()) << c.version;
        EXPECT_FALSE(manager->isRelevantUpdateAvailable()) << c.version;
        EXPECT_EQ(alert.messageText, "This software product is up-to-date");
        EXPECT_EQ(alert.informativeText,
                  "You are already using the latest version of this software package that is available for this "
                  "operating system.");
        EXPECT_EQ(alert.buttons, QStringList{"OK"});
    }
}

TEST_F(TRVSoftwareUpdateManagerTest, AnInvalidDescriptionIsLoggedAndTheCheckFails) {
    PlistDictionary d = description();
    d.removeObjectForKey(kTRVReleaseDateKey);
    server.serve(kDescriptionPath, ok(plist(PlistValue::dictionary(d))));
    auto manager = makeManager();
    ASSERT_TRUE(manager);
    LogCapture log;
    const AlertRequest alert = alertOfCheck(*manager);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    EXPECT_EQ(log.lines()[0].text, "TRVSoftwareUpdateManager: received invalid update info: release date error");
    EXPECT_FALSE(manager->hasPerformedCheck());
    EXPECT_FALSE(manager->updateInfo());
    EXPECT_EQ(alert.messageText, kCouldNotContact);
    EXPECT_EQ(alert.informativeText,
              "It was not possible to contact the update server via Internet. Please check your Internet "
              "connection or retry at a later time.");
    EXPECT_EQ(alert.buttons, QStringList{"OK"});
}

TEST_F(TRVSoftwareUpdateManagerTest, DownloadsThatGiveNoDescriptionFailQuietlyAndNeverHang) {
    QByteArray large = plist(PlistValue::dictionary(description()));
    large.insert(large.indexOf("<dict>"), QByteArray(1100 * 1024, ' '));
    struct Case {
        const char* what;
        LocalHttpServer::Response response;
        const char* problem;
    };
    LocalHttpServer::Response missing;
    missing.status = 404;
    LocalHttpServer::Response stalling;
    stalling.stall = true;
    LocalHttpServer::Response endless;
    endless.status = 302;
    endless.location = "/loop/1";
    LocalHttpServer::Response toFile;
    toFile.status = 302;
    toFile.location = "file:///etc/passwd";
    LocalHttpServer::Response streamedLarge = ok(large);
    streamedLarge.declareLength = false;
    const Case cases[] = {
        {"404", missing, "The site answered with status 404."},
        {"HTML", ok("<html><body>Maintenance</body></html>"), "The site sent no property list dictionary."},
        {"array", ok(plist(PlistValue::array())), "The site sent no property list dictionary."},
        {"OpenStep", ok("{ TRVBuildNumber = 312; }"), "The site sent no property list dictionary."},
        {"over 1 MB, declared", ok(large), "The response is larger than 1 MB."},
        {"over 1 MB, streamed", streamedLarge, "The response is larger than 1 MB."},
        {"stalling", stalling, "The site did not answer within 1000 ms."},
        {"endless redirects", endless, "The site redirected more than 5 times."},
        {"redirect to a file", toFile, "The site redirected to an address the update check does not use."},
    };
    auto manager = makeManager();
    ASSERT_TRUE(manager);
    for (const Case& c : cases) {
        // Each check forgets the good result of the one before.
        server.serve(kDescriptionPath, ok(plist(PlistValue::dictionary(description()))));
        manager->runCheck();
        ASSERT_TRUE(manager->hasPerformedCheck());

        server.serve(kDescriptionPath, c.response);
        server.clearRequests();
        LogCapture log;
        const AlertRequest alert = alertOfCheck(*manager);
        EXPECT_TRUE(log.lines().empty()) << c.what;
        EXPECT_FALSE(manager->hasPerformedCheck()) << c.what;
        EXPECT_FALSE(manager->isRelevantUpdateAvailable()) << c.what;
        EXPECT_FALSE(manager->updateInfo()) << c.what;
        EXPECT_EQ(manager->lastDownloadProblem().toStdString(), c.problem) << c.what;
        EXPECT_EQ(alert.messageText, kCouldNotContact) << c.what;
        // At most five redirects are followed.
        EXPECT_FALSE(server.requests().contains("/loop/6")) << c.what;
    }
}

TEST_F(TRVSoftwareUpdateManagerTest, AddressesOfTheDescriptionAndTheNotes) {
    const std::pair<QString, QString> products[] = {
        {"Orvendal", "/ProductRepository/Orvendal.plist"},
        {"My Product", "/ProductRepository/My%20Product.plist"},
        {"a/b?c%", "/ProductRepository/a/b%3Fc%25.plist"},
        {"Über", "/ProductRepository/%C3%9Cber.plist"},
    };
    for (const auto& [product, path] : products)
        EXPECT_EQ(TRVSoftwareUpdateManager::sourceURLOfUpdateInfoForProductIdentifier(product),
                  QUrl::fromEncoded((server.base() + path).toUtf8()))
            << product.toStdString();

    const std::pair<QLocale, QString> notes[] = {
        {QLocale(QLocale::German, QLocale::Switzerland), "/ProductNews/Orvendal-de.rtf"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "/ProductNews/Orvendal-en.rtf"},
        {QLocale(QLocale::Japanese, QLocale::Japan), "/ProductNews/Orvendal-en.rtf"},
        {QLocale::c(), "/ProductNews/Orvendal-en.rtf"},
    };
    for (const auto& [locale, path] : notes) {
        QLocale::setDefault(locale);
        EXPECT_EQ(TRVSoftwareUpdateManager::updateNotesURLForProductWithIdentifier("Orvendal"),
                  QUrl(server.base() + path))
            << locale.name().toStdString();
    }

    // Production sites are HTTPS; plain HTTP only on this machine. A refused site gives no address.
    const std::pair<const char*, std::optional<QUrl>> sites[] = {
        {"https://updates.veltran.example/", QUrl("https://updates.veltran.example/ProductRepository/Orvendal.plist")},
        {"http://localhost:8080", QUrl("http://localhost:8080/ProductRepository/Orvendal.plist")},
        {"http://veltran.example", std::nullopt},
        {"ftp://127.0.0.1", std::nullopt},
        {"https://user@veltran.example", std::nullopt},
        {"not an address", std::nullopt},
    };
    for (const auto& [site, address] : sites) {
        qputenv(kUpdateBaseURLVariable, site);
        LogCapture log;
        EXPECT_EQ(TRVSoftwareUpdateManager::sourceURLOfUpdateInfoForProductIdentifier("Orvendal"), address) << site;
        EXPECT_EQ(log.lines().size(), address ? 0u : 1u) << site;
    }
}

TEST_F(TRVSoftwareUpdateManagerTest, CreationFailsWithoutAddressesOrVersion) {
    {
        LogCapture log;
        EXPECT_FALSE(TRVSoftwareUpdateManager::initWithProductIdentifier(QString()));
        EXPECT_EQ(log.texts(), std::vector<std::string>{
                                   "TRVSoftwareUpdateManager: could not generate repository URL for identifier ''"});
    }
    {
        QCoreApplication::setApplicationVersion(QString());
        LogCapture log;
        EXPECT_FALSE(TRVSoftwareUpdateManager::initWithProductIdentifier("Orvendal"));
        EXPECT_EQ(log.texts(), std::vector<std::string>{"TRVSoftwareUpdateManager: could not determine short version "
                                                        "number of the current application."});
    }
}

// The menu action of the application base: a check, then its alert; nothing without a manager.
TEST_F(TRVSoftwareUpdateManagerTest, TheApplicationBaseChecksOnRequest) {
    server.serve(kDescriptionPath, ok(plist(PlistValue::dictionary(description()))));
    {
        TRVApplicationDelegate delegate;
        delegate.setAlertPresenter(&alerts);
        delegate.setInternationalApplicationName("Orvendal", 1, 0x0510, "Orvendal", "Orvendal");
        delegate.setupApplicationSupport();
        ASSERT_NE(delegate.updateManager(), nullptr);
        delegate.updateManager()->setSystemVersionCodeProvider([] { return 0x10F7; });
        alerts.answer("Cancel");
        delegate.checkForSoftwareUpdate();
        ASSERT_EQ(alerts.questions().size(), 1u);
        EXPECT_EQ(alerts.questions()[0].messageText, "A new version is available");
        EXPECT_EQ(server.requests(), QStringList{kDescriptionPath});
    }
    {
        alerts.clear();
        TRVApplicationDelegate delegate;
        delegate.setAlertPresenter(&alerts);
        delegate.setupApplicationSupport();  // no update repository name
        EXPECT_EQ(delegate.updateManager(), nullptr);
        delegate.checkForSoftwareUpdate();
        EXPECT_TRUE(alerts.questions().empty());
    }
}

// Automatic checks read their settings through a preference engine of a temporary tree.
class AutomaticUpdateCheckTest : public TRVSoftwareUpdateManagerTest {
protected:
    void SetUp() override {
        TRVSoftwareUpdateManagerTest::SetUp();
        const fs::path root = dir.path().toStdString();
        fs::create_directories(root / "Users/jo/Library/Preferences/ByHost");
        fs::create_directories(root / "Library/Preferences");
        TRVFileAccessUserDefaults::Configuration c;
        c.tree.home = root / "Users/jo";
        c.tree.systemRoot = root;
        c.tree.hostIdentifier = "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D";
        c.tree.userName = "jo";
        c.observeFolders = false;
        engine = TRVFileAccessUserDefaults::create(c);
        ASSERT_TRUE(engine);
        ASSERT_EQ(SettingsStore::standardUserDefaults().engine(), engine.get());
        server.serve(kDescriptionPath, ok(plist(PlistValue::dictionary(description()))));
        server.serve("/ProductNews/Orvendal-en.rtf",
                     ok(R"({\rtf1\ansi{\fonttbl\f0 Helvetica;}\f0\b What's new\b0\par Faster search.})"));
    }
    void TearDown() override {
        engine.reset();
        TRVSoftwareUpdateManagerTest::TearDown();
    }

    static void setLastCheck(const QDateTime& when) {
        SettingsStore::standardUserDefaults().setObject(
            PlistValue::date(static_cast<double>(when.toSecsSinceEpoch()) - 978307200.0), kAutoUpdateCheckTimeStampKey);
    }
    static std::optional<QDateTime> lastCheck() {
        const auto stamp = SettingsStore::standardUserDefaults().objectForKey(kAutoUpdateCheckTimeStampKey);
        if (!stamp || stamp->kind() != PlistValue::Kind::Date)
            return std::nullopt;
        return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(stamp->dateValue() + 978307200.0), Qt::UTC);
    }

    // Makes the manager as the start does, with the clock at now, and lets the event loop run
    // what the start queued.
    std::unique_ptr<TRVSoftwareUpdateManager> start() {
        auto manager = makeManager();
        if (manager)
            manager->setCurrentDateProvider([this] { return now; });
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return manager;
    }

    QTemporaryDir dir;
    std::unique_ptr<TRVFileAccessUserDefaults> engine;
    const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
};

TEST_F(AutomaticUpdateCheckTest, NoCheckWhenSwitchedOffOrWithinThePeriod) {
    // Off: not even a long time after the last check.
    TRVSoftwareUpdateManager::setUserPrefersAutomaticUpdateCheck(false);
    setLastCheck(now.addDays(-30));
    {
        LogCapture log;
        auto manager = start();
        ASSERT_TRUE(manager);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_TRUE(server.requests().isEmpty());
    }
    // On, one hour after the last check.
    TRVSoftwareUpdateManager::setUserPrefersAutomaticUpdateCheck(true);
    setLastCheck(now.addSecs(-3600));
    {
        LogCapture log;
        auto manager = start();
        EXPECT_TRUE(log.lines().empty());
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_EQ(lastCheck(), now.addSecs(-3600));
    }
    // The period is a day; less than a second is no period.
    EXPECT_EQ(TRVSoftwareUpdateManager::minimumPeriodForAutomaticUpdateCheck(), 86400);
    TRVSoftwareUpdateManager::setMinimumPeriodForAutomaticUpdateCheck(0.5);
    EXPECT_EQ(TRVSoftwareUpdateManager::minimumPeriodForAutomaticUpdateCheck(), 86400);
}

TEST_F(AutomaticUpdateCheckTest, ACheckAfterThePeriodStoresItsTimeAndShowsTheReleaseNotes) {
    TRVSoftwareUpdateManager::setUserPrefersAutomaticUpdateCheck(true);
    setLastCheck(now.addSecs(-25 * 3600));
    LogCapture log;
    auto manager = makeManager();
    ASSERT_TRUE(manager);
    manager->setCurrentDateProvider([this] { return now; });
    QSignalSpy finished(manager.get(), &TRVSoftwareUpdateManager::automaticCheckFinished);
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines()[0].level, LogLevel::Default);
    EXPECT_EQ(log.lines()[0].text, "Performing automatic software update check.");
    EXPECT_TRUE(manager->isRelevantUpdateAvailable());
    EXPECT_EQ(lastCheck(), now);

    // The panel comes on the next turn of the event loop, with the notes in the user's language.
    QCoreApplication::processEvents();
    QDialog* panel = manager->updatePanel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(server.requests(), (QStringList{kDescriptionPath, "/ProductNews/Orvendal-en.rtf"}));
    EXPECT_EQ(panel->windowTitle(), "Orvendal");
    EXPECT_EQ(manager->panelHeaderLabel()->text(), "Update available");
    EXPECT_EQ(manager->panelVersionLabel()->text(), "Version 5.2");
    EXPECT_EQ(manager->panelInfoText()->toPlainText(), "What's new\nFaster search.");
    EXPECT_TRUE(manager->panelInfoText()->toHtml().contains("font-weight:700"));
    EXPECT_EQ(manager->panelWebButton()->text(), "Open web page");
    EXPECT_EQ(manager->panelCancelButton()->text(), "Cancel");

    manager->panelWebButton()->click();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://veltran.example/orvendal")});
    manager->panelCancelButton()->click();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(AutomaticUpdateCheckTest, AFailedCheckStoresNoTime) {
    TRVSoftwareUpdateManager::setUserPrefersAutomaticUpdateCheck(true);
    SettingsStore::standardUserDefaults().removeObjectForKey(kAutoUpdateCheckTimeStampKey);
    LocalHttpServer::Response missing;
    missing.status = 404;
    server.serve(kDescriptionPath, missing);
    auto manager = makeManager();
    ASSERT_TRUE(manager);
    QSignalSpy finished(manager.get(), &TRVSoftwareUpdateManager::automaticCheckFinished);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(server.requests(), QStringList{kDescriptionPath});
    EXPECT_FALSE(lastCheck());
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager->updatePanel()->isVisible());
}

}  // namespace
}  // namespace orv
