// Qt's own texts in the desktop program's language: Chinese buttons and file
// dialog beside the Chinese captions and messages, English ones for an
// English locale.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include "app/Translations.h"
#include "desktop/Messages.h"

using namespace vormelin;

class TranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void qtTextsFollowTheInterfaceLanguage_data();
    void qtTextsFollowTheInterfaceLanguage();
};

namespace {

void removeTranslators()
{
    // A translator that is destroyed takes itself off the application.
    qDeleteAll(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly));
}

}  // namespace

void TranslationsTest::init()
{
    const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
    QVERIFY2(QFileInfo::exists(file), qPrintable(file + QStringLiteral(" is missing: install qt6-translations-l10n")));
    removeTranslators();
}

void TranslationsTest::cleanup()
{
    removeTranslators();
    messages::useLanguage(messages::Language::Chinese);
}

void TranslationsTest::qtTextsFollowTheInterfaceLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("fileNameLabel");

    const QString chinese[] = {QStringLiteral("确定"), QStringLiteral("取消"), QStringLiteral("文件名称")};
    const QString english[] = {QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("File name")};
    QTest::newRow("zh_CN") << QStringLiteral("zh_CN") << chinese[0] << chinese[1] << chinese[2];
    // A machine without a locale set, and any language other than English,
    // see Chinese throughout.
    QTest::newRow("C") << QStringLiteral("C") << chinese[0] << chinese[1] << chinese[2];
    QTest::newRow("de_DE") << QStringLiteral("de_DE") << chinese[0] << chinese[1] << chinese[2];
    QTest::newRow("en_US") << QStringLiteral("en_US") << english[0] << english[1] << english[2];
    QTest::newRow("en_GB") << QStringLiteral("en_GB") << english[0] << english[1] << english[2];
}

void TranslationsTest::qtTextsFollowTheInterfaceLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, ok);
    QFETCH(QString, cancel);
    QFETCH(QString, fileNameLabel);
    installTranslators(*qApp, QLocale(locale));
    // The program's own messages speak the same language.
    QCOMPARE(messages::currentLanguage(), ok == QStringLiteral("OK") ? messages::Language::English
                                                                      : messages::Language::Chinese);

    // The buttons of the program's failure message (QMessageBox::warning).
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Vormelin"), QStringLiteral("text"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), ok);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), cancel);

    // Qt's own file dialog, as the save and open buttons show it.
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), cancel);
    QString label = dialog.labelText(QFileDialog::FileName);
    label.remove(QLatin1Char('&'));
    QVERIFY2(label.startsWith(fileNameLabel), qPrintable(label));
}

QTEST_MAIN(TranslationsTest)
#include "TranslationsTest.moc"
