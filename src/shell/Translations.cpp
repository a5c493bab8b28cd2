#include "shell/Translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Localized.h"

namespace orv {

namespace {

const QString kDirectory = QStringLiteral(":/i18n");
// model and engine are the hand-kept files of the Qt-free layers.
constexpr const char* kLayers[] = {"model", "engine", "documents", "editor", "shell", "domainwindows"};

struct Installed {
    std::vector<std::unique_ptr<QTranslator>> translators;
    std::optional<LocalizationHook> previousHook;
};

Installed& installed() {
    static Installed state;
    return state;
}

// "de_AT" falls back to "de"; an English entry ends the search, since English is already there.
QString chosenLanguage(const QLocale& locale) {
    for (QString language : locale.uiLanguages()) {
        language.replace(u'-', u'_');
        for (QString candidate = language; !candidate.isEmpty(); candidate = candidate.section(u'_', 0, -2)) {
            if (candidate == QLatin1String("en") || candidate == QLatin1String("C"))
                return {};
            if (QFile::exists(QStringLiteral("%1/shell_%2.qm").arg(kDirectory, candidate)))
                return candidate;
        }
    }
    return {};
}

// A strings table's name is the context; the default table's is "Default".
std::string lookUp(std::string_view table, std::string_view english) {
    const std::string context = table.empty() ? std::string("Default") : std::string(table);
    const std::string source(english);
    return QCoreApplication::translate(context.c_str(), source.c_str()).toStdString();
}

}  // namespace

QString installTranslations(const QLocale& locale) {
    removeTranslations();
    const QString language = chosenLanguage(locale);
    if (language.isEmpty())
        return {};
    Installed& state = installed();
    const auto add = [&state](const QString& file, const QString& directory) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(file, directory))
            return;
        QCoreApplication::installTranslator(translator.get());
        state.translators.push_back(std::move(translator));
    };
    // The translator installed last is asked first: Qt's own goes first, so ours win.
    add(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    for (const char* layer : kLayers)
        add(QString::fromLatin1(layer) + u'_' + language, kDirectory);
    state.previousHook = setLocalizationHook(lookUp);
    return language;
}

void removeTranslations() {
    Installed& state = installed();
    for (const auto& translator : state.translators)
        QCoreApplication::removeTranslator(translator.get());
    state.translators.clear();
    if (state.previousHook) {
        setLocalizationHook(std::move(*state.previousHook));
        state.previousHook.reset();
    }
}

}  // namespace orv
