#include "app/AppServices.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <vector>

#include "app/QtWindowPort.h"

#include "sampling/PlatformTerrain.h"

namespace vormelin {

QStringList qtNameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            patterns << trimmed;
            if (trimmed.toLower() != trimmed)
                patterns << trimmed.toLower();
        }
        result << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}

namespace {

class QtFilePrompt final : public FilePrompt {
public:
    std::optional<QString> chooseFile(QWidget* parent, FileDialogMode mode, const QString& proposal,
                                      const QString& filter) override
    {
        QFileDialog dialog(parent);
        const bool save = mode == FileDialogMode::Save;
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // The filter shows its description only; the patterns behind it
        // also match lower-case names.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(qtNameFilters(filter));
        dialog.selectFile(proposal);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty() || chosen.front().isEmpty())
            return std::nullopt;
        return chosen.front();
    }
};

class QtMessageSink final : public MessageSink {
public:
    void showFailure(QWidget* parent, const QString& text) override
    {
        QMessageBox::warning(parent, QStringLiteral("Vormelin"), text);
    }

    int ask(QWidget* parent, const Question& question) override
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Vormelin"), fromUtf8(question.text),
                        QMessageBox::NoButton, parent);
        std::vector<QPushButton*> buttons;
        for (const std::string& caption : question.buttons)
            buttons.push_back(box.addButton(fromUtf8(caption), QMessageBox::ActionRole));
        box.setDefaultButton(buttons.at(static_cast<std::size_t>(question.defaultButton)));
        box.setEscapeButton(buttons.at(static_cast<std::size_t>(question.escapeButton)));
        box.exec();
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (box.clickedButton() == buttons[i])
                return static_cast<int>(i);
        return question.escapeButton;
    }
};

class QtSettingsStore final : public SettingsStore {
public:
    std::optional<std::string> read(std::string_view key) const override
    {
        QSettings settings(QStringLiteral("Vormelin"), QStringLiteral("vormelin"));
        const QVariant value = settings.value(fromUtf8(key));
        if (!value.isValid())
            return std::nullopt;
        return value.toString().toStdString();
    }

    void write(std::string_view key, std::string_view value) override
    {
        QSettings settings(QStringLiteral("Vormelin"), QStringLiteral("vormelin"));
        settings.setValue(fromUtf8(key), fromUtf8(value));
        settings.sync();
    }
};

}  // namespace

SettingsStore& AppServices::settingsStore() const
{
    return settings ? *settings : qtSettingsStore();
}

SettingsStore& qtSettingsStore()
{
    static QtSettingsStore store;
    return store;
}

FilePrompt& qtFilePrompt()
{
    static QtFilePrompt prompt;
    return prompt;
}

MessageSink& qtMessageSink()
{
    static QtMessageSink sink;
    return sink;
}

TerrainFactory platformTerrainFactory()
{
    return [](EarthHandles& handles) { return makePlatformTerrainQuery(handles); };
}

}  // namespace vormelin
