#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "desktop/Messages.h"

namespace vormelin {

bool speaksChinese(const QLocale& locale)
{
    // The rule of the program's messages, so that Qt's texts and the
    // program's always speak one language.
    return messages::languageOfLocale(locale.name().toStdString()) == messages::Language::Chinese;
}

void installTranslators(QCoreApplication& app, const QLocale& locale)
{
    messages::useLanguage(speaksChinese(locale) ? messages::Language::Chinese : messages::Language::English);
    if (!speaksChinese(locale))
        return;
    auto* qtTexts = new QTranslator(&app);
    if (qtTexts->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
}

}  // namespace vormelin
