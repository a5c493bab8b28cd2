#include "shell/LaunchOptions.h"

#include <QCoreApplication>

namespace orv {

namespace fs = std::filesystem;

QString LaunchOptions::usage() {
    return tr(
        "usage: orvendal [--home DIR] [--system-root DIR] [--host-id ID] [-Setting VALUE...] [FILE...]\n"
        "\n"
        "Opens each FILE (a property list in XML, binary or OpenStep form) in an editor window.\n"
        "-Setting VALUE sets one of the application's settings for this run (-DateFormatStyle 1).\n"
        "--home and --system-root (or ORVENDAL_HOME, ORVENDAL_SYSTEM_ROOT) name the home folder and\n"
        "the folder that stands for \"/\" of a macOS disk whose preferences are edited, --host-id\n"
        "(or ORVENDAL_HOST_ID) that computer's hardware UUID (or, for an older system, its 12-digit\n"
        "network address). Without them the application's own\n"
        "tree under $XDG_DATA_HOME/orvendal is used.\n");
}

std::optional<LaunchOptions> LaunchOptions::parse(const QStringList& arguments, QString* message) {
    LaunchOptions options;
    auto fail = [&](const QString& text) -> std::optional<LaunchOptions> {
        if (message)
            *message = text;
        return std::nullopt;
    };
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            options.help = true;
            continue;
        }
        if (!optionsEnded && a.startsWith(QLatin1String("--"))) {
            QString name = a, value;
            const qsizetype equals = a.indexOf(QLatin1Char('='));
            if (equals > 0) {
                name = a.left(equals);
                value = a.mid(equals + 1);
            } else if (name == QLatin1String("--home") || name == QLatin1String("--system-root") ||
                       name == QLatin1String("--host-id")) {
                if (i + 1 >= arguments.size())
                    return fail(tr("%1 needs a value").arg(name));
                value = arguments[++i];
            }
            if (name == QLatin1String("--home")) {
                if (options.tree.home)
                    return fail(tr("--home given twice"));
                options.tree.home = fs::path(value.toStdString());
            } else if (name == QLatin1String("--system-root")) {
                if (options.tree.systemRoot)
                    return fail(tr("--system-root given twice"));
                options.tree.systemRoot = fs::path(value.toStdString());
            } else if (name == QLatin1String("--host-id")) {
                if (options.tree.hostIdentifier)
                    return fail(tr("--host-id given twice"));
                options.tree.hostIdentifier = value.toStdString();
            } else {
                return fail(tr("unknown option %1").arg(name));
            }
            continue;
        }
        // "-Key value": a setting for this run (the settings' argument domain).
        if (!optionsEnded && a.size() > 1 && a.startsWith(QLatin1Char('-'))) {
            ++i;
            continue;
        }
        options.files.push_back(fs::absolute(fs::path(a.toStdString())).lexically_normal());
    }
    return options;
}

}  // namespace orv
