#include "app/WindowBuilder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QTreeView>

namespace vormelin {

namespace {

using K = ControlKind;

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
        // Four 12-px lines in 51 px: a thin margin.
        box->document()->setDocumentMargin(1);
        return box;
    }
    case K::ProgressBar: {
        auto* bar = new QProgressBar(&window);
        bar->setRange(kProgressMinimum, kProgressMaximum);
        bar->setValue(kProgressMinimum);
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
    case K::CheckBox:
        return new QCheckBox(caption, &window);
    case K::ComboBox: {
        auto* box = new QComboBox(&window);
        box->addItems(caption.split(QLatin1Char('|')));
        return box;
    }
    case K::LineEdit:
        return new QLineEdit(caption, &window);
    case K::Label: {
        auto* label = new QLabel(caption, &window);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    }
    case K::ResultText: {
        auto* text = new QPlainTextEdit(&window);
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        return text;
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

QSize qtClientSize(const WindowDefinition& definition)
{
    const ClientSize size = clientSize(definition);
    return {size.width, size.height};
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
    const FontFace face = fontFace(role);
    switch (role) {
    case FontRole::Default:
        return QApplication::font();
    case FontRole::Default16: {
        QFont font = QApplication::font();
        font.setPixelSize(face.pixelHeight);
        font.setWeight(QFont::Normal);
        return font;
    }
    case FontRole::Song16:
    case FontRole::Song12:
        return faceWithFallbacks(song, face.pixelHeight, false);
    case FontRole::FixedSong14:
        return faceWithFallbacks(fixedSong, face.pixelHeight, true);
    }
    return QApplication::font();
}

BuiltControls buildWindow(QWidget& window, const WindowDefinition& definition)
{
    window.setObjectName(utf8(definition.name));
    window.setWindowTitle(utf8(definition.title));
    window.setFixedSize(qtClientSize(definition));
    window.move(definition.left, definition.top);
    std::vector<QWidget*> widgets;
    widgets.reserve(definition.controls.size());
    // Radio buttons that follow each other are one exclusive group, as in
    // the Win32 form.
    QButtonGroup* group = nullptr;
    for (const ControlDefinition& control : definition.controls) {
        QWidget* widget = createControl(window, control);
        if (control.kind != K::RadioButton)
            group = nullptr;
        else if (!group)
            group = new QButtonGroup(&window);
        if (group)
            group->addButton(static_cast<QAbstractButton*>(widget));
        widget->setObjectName(utf8(control.name));
        widget->setGeometry(control.left, control.top, control.width, control.height);
        if (control.font != FontRole::Default)
            widget->setFont(definitionFont(control.font));
        if (control.coloured)
            setTextColour(*widget, control.colour);
        widgets.push_back(widget);
    }
    return BuiltControls(definition, std::move(widgets));
}

std::string QtControlAccess::text(const ControlDefinition& control) const
{
    QWidget* widget = built_.widget(control);
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return line->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text().toStdString();
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
        return text->toPlainText().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text().toStdString();
    return {};
}

void QtControlAccess::setText(const ControlDefinition& control, std::string_view text)
{
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QWidget* widget = built_.widget(control);
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        line->setText(value);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(value);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        plain->setPlainText(value);
}

bool QtControlAccess::checked(const ControlDefinition& control) const
{
    auto* button = qobject_cast<QAbstractButton*>(built_.widget(control));
    return button && button->isChecked();
}

void QtControlAccess::setChecked(const ControlDefinition& control, bool checked)
{
    if (auto* button = qobject_cast<QAbstractButton*>(built_.widget(control)))
        button->setChecked(checked);
}

int QtControlAccess::choice(const ControlDefinition& control) const
{
    auto* box = qobject_cast<QComboBox*>(built_.widget(control));
    return box ? box->currentIndex() : -1;
}

void QtControlAccess::setChoice(const ControlDefinition& control, int index)
{
    if (auto* box = qobject_cast<QComboBox*>(built_.widget(control)))
        box->setCurrentIndex(index);
}

void QtControlAccess::setEnabled(const ControlDefinition& control, bool enabled)
{
    built_.widget(control)->setEnabled(enabled);
}

void enableVisualTheme(int /*on*/) {}

}  // namespace vormelin
