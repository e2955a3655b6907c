// The main window of vormelin-earth: the relief, a File, a View and a Help
// menu, a framing bar (go to a centre and width, preview a sampling grid),
// the grid preview's note and the data's credit beneath the relief, and a
// status line with notes, the view's centre and width and the elevation
// under the cursor.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <functional>
#include <optional>

class QCoreApplication;
class QLocale;


namespace vormelin::earth {

class EarthState;
class TerrainView;

class EarthWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit EarthWindow(EarthState& state, QWidget* parent = nullptr);

    // Shows a message in the status line until the next one (notes on
    // opening, why a DEM could not be opened).
    void showNote(const QString& text);
    QString note() const;

    TerrainView& terrainView() noexcept { return *view_; }

    // Reads a site's boundary (survey/ogr/BoundaryFile.h) and draws it over
    // the relief, its area in the status line; the reason when it cannot,
    // and the boundary drawn before stays.
    std::optional<QString> openBoundary(const QString& path);

    // Saves a picture of the window to file (PNG) once the view's terrain is
    // drawn at full resolution; done hears whether it was saved, and if not
    // why (nothing drawn within timeoutMs, nothing open, the file not
    // written).
    void saveWhenDrawn(const QString& file, int timeoutMs, std::function<void(bool saved, const QString& why)> done);

private:
    // The framing bar; returns its centre field, which Ctrl+G focuses.
    QLineEdit* addFramingBar();
    void addStatusLine();
    void openFile();
    void openLocation();
    void openPath(const QString& path);
    void openWorldTerrain();
    void chooseBoundary();
    void showAbout();
    void updateNotes();
    void updateViewNote();

    EarthState& state_;
    TerrainView* view_;
    QLabel* gridNote_ = nullptr;
    QLabel* credit_ = nullptr;
    QLabel* noteLabel_ = nullptr;
    QString note_;         // set by showNote
    QString pictureNote_;  // how the picture comes on
    QString viewNote_;     // the view's cells read from the world terrain's fallback
};

// Sets the viewer's language for locale (ViewerText.h) and installs Qt's own
// translation of it on app (qtbase_zh_CN from Qt's translations folder, where
// there is one).
void installViewerLanguage(QCoreApplication& app, const QLocale& locale);

}  // namespace vormelin::earth
