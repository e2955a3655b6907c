#include "app/WindowDefinition.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QWidget>

namespace vormelin {

namespace {

using K = ControlKind;
using F = FontRole;

constexpr std::array kMainControls{
    ControlDefinition{K::ReportList, "超级列表框1", 7, 2, 480, 334, "", F::FixedSong14},
    ControlDefinition{K::PushButton, "按钮1", 13, 339, 50, 25, "采集", F::Song16},
    ControlDefinition{K::PushButton, "按钮2", 96, 339, 50, 25, "保存", F::Song16},
    ControlDefinition{K::PushButton, "按钮6", 179, 339, 50, 25, "打开", F::Song16},
    ControlDefinition{K::PushButton, "按钮5", 262, 339, 50, 25, "输出", F::Song16},
    ControlDefinition{K::PushButton, "按钮3", 345, 339, 50, 25, "退出", F::Song16},
    ControlDefinition{K::PushButton, "按钮4", 429, 339, 50, 25, "关于", F::Song16},
};

constexpr std::array kCollectionControls{
    ControlDefinition{K::TextBox, "编辑框1", 3, 3, 200, 51,
                      "说明：\r\n1.启动谷歌地球\r\n2.将谷歌地球窗口设置为：4:3\r\n3.选择采集密度\r\n", F::Default,
                      true, Rgb{0, 96, 192}},
    ControlDefinition{K::RadioButton, "单选框1", 5, 53, 83, 16, "21×16 点"},
    ControlDefinition{K::RadioButton, "单选框2", 106, 53, 83, 16, "41×31 点"},
    ControlDefinition{K::RadioButton, "单选框4", 5, 76, 83, 16, "61×46 点"},
    ControlDefinition{K::RadioButton, "单选框3", 106, 76, 83, 16, "81×61 点", F::Default, true, Rgb{255, 0, 0}},
    ControlDefinition{K::PushButton, "按钮1", 23, 94, 50, 25, "取消"},
    ControlDefinition{K::PushButton, "按钮2", 121, 94, 50, 25, "开始"},
    ControlDefinition{K::ProgressBar, "进度条1", 2, 118, 190, 5, ""},
};

constexpr std::array kConversionControls{
    ControlDefinition{K::ReportList, "超级列表框1", 7, 4, 360, 180, ""},
    ControlDefinition{K::PushButton, "按钮1", 7, 193, 70, 25, "转  换", F::Song12},
    ControlDefinition{K::PushButton, "按钮2", 100, 193, 70, 25, "CASS格式", F::Song12},
    ControlDefinition{K::PushButton, "按钮3", 193, 193, 70, 25, "MapGIS格式", F::Song12},
    ControlDefinition{K::PushButton, "按钮4", 288, 193, 70, 25, "取  消", F::Song12},
};

constexpr std::array kAboutControls{
    ControlDefinition{K::TransparentLabel, "透明标签1", 26, -6, 352, 40, "Vormelin " VORMELIN_VERSION, F::Default16},
    ControlDefinition{K::TransparentLabel, "透明标签2", 26, 15, 352, 40, "作者：Vormelin project", F::Default16},
    ControlDefinition{K::TransparentLabel, "透明标签3", 26, 36, 352, 40, "日期：2026 年 12 月", F::Default16},
    ControlDefinition{K::TransparentLabel, "透明标签4", 26, 55, 352, 40, "联系：项目问题跟踪页", F::Default16},
    ControlDefinition{K::PushButton, "按钮2", 97, 87, 50, 25, "关闭", F::Song16},
};

QFont faceWithFallbacks(const QStringList& families, int pixelSize, bool fixedPitch)
{
    QFont font = QApplication::font();
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    font.setFixedPitch(fixedPitch);
    font.setStyleHint(fixedPitch ? QFont::TypeWriter : QFont::Serif);
    return font;
}

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

void setTextColour(QWidget& widget, const Rgb& rgb)
{
    QPalette palette = widget.palette();
    const QColor colour(rgb.red, rgb.green, rgb.blue);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, colour);
    widget.setPalette(palette);
}

QWidget* createControl(QWidget& window, const ControlDefinition& control)
{
    const QString caption = utf8(control.caption);
    switch (control.kind) {
    case K::PushButton:
        return new QPushButton(caption, &window);
    case K::RadioButton:
        return new QRadioButton(caption, &window);
    case K::TextBox: {
        auto* box = new QPlainTextEdit(&window);
        // The box shows the lines its CR LF pairs end; Qt breaks at LF alone.
        QString text = caption;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        box->setPlainText(text);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The box is made for four lines of the platform's 12-px default
        // face in 51 px; Qt's default face has 14-px lines and would hide the
        // last instruction. A 12-px Song face with a thin margin shows all four.
        box->setFont(definitionFont(FontRole::Song12));
        box->document()->setDocumentMargin(1);
        return box;
    }
    case K::ProgressBar: {
        auto* bar = new QProgressBar(&window);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        return bar;
    }
    case K::TransparentLabel: {
        auto* label = new QLabel(caption, &window);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setAutoFillBackground(false);
        return label;
    }
    case K::ReportList: {
        auto* list = new QTreeView(&window);
        list->setRootIsDecorated(false);
        list->setItemsExpandable(false);
        list->setUniformRowHeights(true);
        list->setSortingEnabled(false);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setAllColumnsShowFocus(true);
        list->header()->setStretchLastSection(false);
        list->header()->setSectionsMovable(false);
        return list;
    }
    }
    return nullptr;
}

}  // namespace

const WindowDefinition kMainWindowDefinition{"MainWindow", "Vormelin", 50, 50, 500, 400, kMainControls};
const WindowDefinition kCollectionWindowDefinition{"CollectionWindow", "参数设置：", 50, 50, 200, 150,
                                                   kCollectionControls};
const WindowDefinition kConversionWindowDefinition{"ConversionWindow", "将大地坐标转化为平面坐标：", 50, 50, 380,
                                                   250, kConversionControls};
const WindowDefinition kAboutWindowDefinition{"AboutWindow", "关于：", 50, 50, 250, 145, kAboutControls};

QSize clientSize(const WindowDefinition& definition)
{
    constexpr int margin = 2;
    int width = definition.outerWidth - 2 * kFrameBorder;
    int height = definition.outerHeight - kTitleBarHeight - 2 * kFrameBorder;
    for (const ControlDefinition& control : definition.controls) {
        if (control.kind == ControlKind::TransparentLabel)
            continue;
        width = std::max(width, control.left + control.width + margin);
        height = std::max(height, control.top + control.height + margin);
    }
    return {width, height};
}

QFont definitionFont(FontRole role)
{
    // Song faces first, then the Ming and serif CJK faces Debian ships.
    static const QStringList song{QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
                                  QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Micro Hei")};
    // AR PL UMing is a Ming face whose Latin letters are half-width and
    // fixed, as those of "新宋体" are: 7 px at 14 px, so that a 17-digit
    // coordinate fits its 140-px column.
    static const QStringList fixedSong{QStringLiteral("新宋体"), QStringLiteral("NSimSun"),
                                       QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans Mono CJK SC"),
                                       QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("DejaVu Sans Mono")};
    switch (role) {
    case FontRole::Default:
        return QApplication::font();
    case FontRole::Default16: {
        QFont font = QApplication::font();
        font.setPixelSize(16);
        font.setWeight(QFont::Normal);
        return font;
    }
    case FontRole::Song16:
        return faceWithFallbacks(song, 16, false);
    case FontRole::Song12:
        return faceWithFallbacks(song, 12, false);
    case FontRole::FixedSong14:
        return faceWithFallbacks(fixedSong, 14, true);
    }
    return QApplication::font();
}

void buildWindow(QWidget& window, const WindowDefinition& definition)
{
    window.setObjectName(utf8(definition.name));
    window.setWindowTitle(utf8(definition.title));
    window.setFixedSize(clientSize(definition));
    window.move(definition.left, definition.top);
    for (const ControlDefinition& control : definition.controls) {
        QWidget* widget = createControl(window, control);
        widget->setObjectName(utf8(control.name));
        widget->setGeometry(control.left, control.top, control.width, control.height);
        if (control.font != FontRole::Default)
            widget->setFont(definitionFont(control.font));
        if (control.coloured)
            setTextColour(*widget, control.colour);
    }
}

void enableVisualTheme(int /*on*/) {}

}  // namespace vormelin
