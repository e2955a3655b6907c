// What the windows need from outside themselves: a way to ask the user for a
// file, a way to tell the user that something failed, the terrain service
// and the process's EarthHandles. The program passes the real ones; the GUI
// tests pass stand-ins that answer without blocking.
#pragma once

#include <optional>

#include <QString>

#include "desktop/CollectionWindowHandlers.h"
#include "desktop/Settings.h"
#include "desktop/WindowPort.h"
#include "sampling/EarthHandles.h"

class QWidget;

namespace vormelin {

class FilePrompt {
public:
    virtual ~FilePrompt() = default;
    // Asks for a file, proposing proposal, with a filter in the form
    // "description|pattern". nullopt when the user cancelled.
    virtual std::optional<QString> chooseFile(QWidget* parent, FileDialogMode mode, const QString& proposal,
                                              const QString& filter) = 0;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // One modal message about a failure; returns when the user has read it.
    virtual void showFailure(QWidget* parent, const QString& text) = 0;
    // A modal question; the index of the button the user picked.
    virtual int ask(QWidget* parent, const Question& question) = 0;
};

struct AppServices {
    FilePrompt& files;
    MessageSink& messages;
    TerrainFactory terrain;
    EarthHandles& handles;
    // What the program remembers; the user's QSettings when not given.
    SettingsStore* settings = nullptr;

    SettingsStore& settingsStore() const;
};

// The real ones: QFileDialog, QMessageBox, makePlatformTerrainQuery.
FilePrompt& qtFilePrompt();
MessageSink& qtMessageSink();
// QSettings of the organisation "Vormelin", application "vormelin": on Linux
// ~/.config/Vormelin/vormelin.conf, on Windows HKCU\Software\Vormelin.
SettingsStore& qtSettingsStore();
TerrainFactory platformTerrainFactory();

// Qt's form of a "description|pattern|..." filter. Where file names tell case
// apart, each pattern also matches its lower-case form; the description is
// kept as written, and is what the dialog shows.
QStringList qtNameFilters(const QString& filter);

}  // namespace vormelin
