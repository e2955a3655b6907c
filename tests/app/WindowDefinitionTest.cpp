#include <QComboBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

#include "AppTestSupport.h"
#include "app/AboutWindow.h"
#include "app/CollectionWindow.h"
#include "app/ConversionWindow.h"
#include "app/MainWindow.h"
#include "app/WindowBuilder.h"

using namespace vormelin;
using namespace vormelin::test;

class WindowDefinitionTest : public QObject {
    Q_OBJECT

private slots:
    void windowsAreBuiltAsDefined();
    void captionsRenderInChineseFacesAtTheirSizes();
    void collectionWindowOpensAsDefined();
    void fileDialogShowsTheFilterAsWrittenAndMatchesLowerCase();
};

namespace {

// Builds every window of the program once, each with its definition.
template <typename Visit>
void forEachWindow(Visit visit)
{
    FakeServices fake;
    MainWindow main(fake.services);
    visit(static_cast<QWidget&>(main), kMainWindowDefinition);
    CollectionWindow collection(main.collectionTable(), fake.services, &main);
    visit(static_cast<QWidget&>(collection), kCollectionWindowDefinition);
    ConversionWindow conversion(main.collectionTable(), fake.services, &main);
    visit(static_cast<QWidget&>(conversion), kConversionWindowDefinition);
    AboutWindow about(&main);
    visit(static_cast<QWidget&>(about), kAboutWindowDefinition);
}

}  // namespace

void WindowDefinitionTest::windowsAreBuiltAsDefined()
{
    forEachWindow([](QWidget& window, const WindowDefinition& definition) {
        const QString title = QString::fromUtf8(definition.title);
        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(window.minimumSize(), window.maximumSize());  // fixed
        QCOMPARE(window.pos(), QPoint(50, 50));
        QVERIFY(!window.layout());
        const QRect client(QPoint(0, 0), window.size());
        // The outer size less the frame, or just enough more for the controls.
        QVERIFY(client.width() >= definition.outerWidth - 2 * kFrameBorder);
        QVERIFY(client.height() >= definition.outerHeight - kTitleBarHeight - 2 * kFrameBorder);
        QVERIFY(client.width() <= definition.outerWidth + 10);
        for (const ControlDefinition& control : definition.controls) {
            QWidget* widget = window.findChild<QWidget*>(QString::fromUtf8(control.name));
            QVERIFY2(widget, control.name);
            const QRect rect(control.left, control.top, control.width, control.height);
            QCOMPARE(widget->geometry(), rect);
            if (control.kind != ControlKind::TransparentLabel)
                QVERIFY2(client.contains(rect), control.name);
            const QString caption = QString::fromUtf8(control.caption);
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                QCOMPARE(button->text(), caption);
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                QCOMPARE(label->text(), caption);
                QVERIFY(label->alignment() & Qt::AlignVCenter);
                QVERIFY(!label->autoFillBackground());
            }
        }
    });
}

void WindowDefinitionTest::captionsRenderInChineseFacesAtTheirSizes()
{
    forEachWindow([](QWidget& window, const WindowDefinition& definition) {
        for (const ControlDefinition& control : definition.controls) {
            const QWidget* widget = window.findChild<QWidget*>(QString::fromUtf8(control.name));
            const int expected[] = {0, 16, 16, 12, 14};
            const int size = expected[static_cast<int>(control.font)];
            if (size > 0)
                QCOMPARE(widget->font().pixelSize(), size);
            if (control.font == FontRole::FixedSong14) {
                // Digits and letters line up: every Latin glyph is as wide as the next.
                const QFontMetrics latin(widget->font());
                QCOMPARE(latin.horizontalAdvance(QLatin1Char('1')), latin.horizontalAdvance(QLatin1Char('W')));
            }
            // Every caption's characters are in the face itself: no boxes.
            const QFontMetrics metrics(widget->font());
            for (const QChar c : QString::fromUtf8(control.caption))
                if (c.unicode() >= 0x4e00 && c.unicode() < 0xa000)
                    QVERIFY2(metrics.inFont(c), qPrintable(QFontInfo(widget->font()).family()));
        }
    });
}

void WindowDefinitionTest::collectionWindowOpensAsDefined()
{
    FakeServices fake;
    MainWindow main(fake.services);
    CollectionWindow window(main.collectionTable(), fake.services, &main);
    QVERIFY(control<QRadioButton>(window, "单选框1")->isChecked());
    int checked = 0;
    for (const QRadioButton* radio : window.findChildren<QRadioButton*>())
        checked += radio->isChecked() ? 1 : 0;
    QCOMPARE(checked, 1);
    QCOMPARE(control<QRadioButton>(window, "单选框3")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    auto* bar = control<QProgressBar>(window, "进度条1");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    auto* notes = control<QPlainTextEdit>(window, "编辑框1");
    QCOMPARE(notes->palette().color(QPalette::Text), QColor(0, 96, 192));
    QCOMPARE(notes->toPlainText().split(QLatin1Char('\n')),
             QStringList({QStringLiteral("说明："), QStringLiteral("1.启动Vormelin Earth"),
                          QStringLiteral("2.在其中显示采集区域"), QStringLiteral("3.选择采集密度")}));

    // Clicking a radio leaves exactly one selected.
    control<QRadioButton>(window, "单选框4")->click();
    QVERIFY(!control<QRadioButton>(window, "单选框1")->isChecked());
    QVERIFY(control<QRadioButton>(window, "单选框4")->isChecked());
}

void WindowDefinitionTest::fileDialogShowsTheFilterAsWrittenAndMatchesLowerCase()
{
    QCOMPARE(qtNameFilters(QStringLiteral("文本文档（*.TXT）|*.TXT")),
             QStringList{QStringLiteral("文本文档（*.TXT） (*.TXT *.txt)")});
    QCOMPARE(qtNameFilters(QStringLiteral("A|*.dat|B|*.TXT;*.Dat")),
             QStringList({QStringLiteral("A (*.dat)"), QStringLiteral("B (*.TXT *.txt *.Dat *.dat)")}));

    // The real dialog, answered by a "user" who looks and then cancels.
    struct Case {
        FileDialogMode mode;
        QString filter;
        QString shown;
    };
    const Case cases[] = {
        {FileDialogMode::Save, QStringLiteral("文本文档（*.DAT）|*.DAT"), QStringLiteral("文本文档（*.DAT）")},
        {FileDialogMode::Open, QStringLiteral("文本文档（*.TXT）|*.TXT"), QStringLiteral("文本文档（*.TXT）")},
    };
    for (const Case& c : cases) {
        bool seen = false;
        whenModalOpens([&](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            QVERIFY(dialog);
            seen = true;
            QCOMPARE(dialog->acceptMode(),
                     c.mode == FileDialogMode::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));  // asks before replacing
            const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(types);
            QCOMPARE(types->currentText(), c.shown);
            dialog->reject();
        });
        const auto chosen = qtFilePrompt().chooseFile(nullptr, c.mode, QStringLiteral("采集文本1.TXT"), c.filter);
        QVERIFY(seen);
        QVERIFY(!chosen);
    }
}

QTEST_MAIN(WindowDefinitionTest)
#include "WindowDefinitionTest.moc"
