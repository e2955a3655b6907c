// The languages the desktop program speaks. Its windows' captions are
// Chinese in every locale, so Qt's own texts (the buttons of a message box,
// the file dialog) speak Chinese with them, unless the user's locale is
// English: there Qt's English texts are what the user reads best. Every
// translation the program loads is installed here, at start-up.
#pragma once

class QCoreApplication;
class QLocale;

namespace vormelin {

// True for every locale whose language is not English, the "C" locale too.
bool speaksChinese(const QLocale& locale);

// Installs on app the translations for locale: for a Chinese-speaking one
// Qt's qtbase_zh_CN from Qt's translations folder (Debian's
// qt6-translations-l10n). A translation that is not there leaves Qt's English
// texts. The translators belong to app. The program's own messages
// (desktop/Messages.h) are set to the same language.
void installTranslators(QCoreApplication& app, const QLocale& locale);

}  // namespace vormelin
