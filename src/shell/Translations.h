#pragma once
// The application's texts in the user's language: one translation per layer, embedded as
// :/i18n/<layer>_<language>.qm (the Qt-free layers' files travel with the shell), and Qt's own
// for the standard buttons and dialogs. English is the language of the texts themselves, so it
// needs no translation and is what a text without one shows.

#include <QLocale>
#include <QString>

namespace orv {

// Installs the translations of the first of the locale's languages (its uiLanguages: LANGUAGE,
// then LC_ALL, LC_MESSAGES, LANG for the system locale) that the application speaks, and routes
// the Qt-free layers' localized() through them. Replaces what was installed before. Gives the
// language installed, or an empty text for English.
QString installTranslations(const QLocale& locale);

// Back to the English texts.
void removeTranslations();

}  // namespace orv
