// The main window of vormelin-earth: the relief, a File, a View and a Help
// menu, a framing bar (go to a centre and width, preview a sampling grid),
// and a status line with notes, the data's credit, the view's centre and
// width and the elevation under the cursor.
#pragma once

#include <QComboBox>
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
    void openFile();
    void openLocation();
    void openPath(const QString& path);
    void openWorldTerrain();
    void goToFromFields();
    void showAbout();
    void updateViewLabels();
    void updateNotes();

    EarthState& state_;
    TerrainView* view_ = nullptr;
    QLineEdit* centreField_ = nullptr;
    QLineEdit* widthField_ = nullptr;
    QComboBox* gridChoice_ = nullptr;
    QLabel* centreLabel_ = nullptr;
    QLabel* widthLabel_ = nullptr;
    QLabel* cursorLabel_ = nullptr;
    QLabel* noteLabel_ = nullptr;
    QLabel* creditLabel_ = nullptr;
    QString note_;         // set by showNote
    QString pictureNote_;  // how the picture comes on
    QString gridNote_;
};

}  // namespace vormelin::earth
