// The main window of vormelin-earth: the relief, a File, a View and a Help
// menu, a framing bar (go to a centre and width, preview a sampling grid),
// and a status line with notes, the data's credit, the view's centre and
// width and the elevation under the cursor.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>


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

private:
    // The framing bar; returns its centre field, which Ctrl+G focuses.
    QLineEdit* addFramingBar();
    void addStatusLine();
    void openFile();
    void openLocation();
    void openPath(const QString& path);
    void openWorldTerrain();
    void showAbout();
    void updateNotes();

    EarthState& state_;
    TerrainView* view_;
    QLabel* noteLabel_ = nullptr;
    QString note_;         // set by showNote
    QString pictureNote_;  // how the picture comes on
};

}  // namespace vormelin::earth
