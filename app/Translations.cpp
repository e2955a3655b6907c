#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vormelin {

bool speaksChinese(const QLocale& locale)
{
    return locale.language() != QLocale::English;
}

void installTranslators(QCoreApplication& app, const QLocale& locale)
{
    if (!speaksChinese(locale))
        return;
    auto* qtTexts = new QTranslator(&app);
    if (qtTexts->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
}

}  // namespace vormelin
