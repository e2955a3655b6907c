// The main window of vormelin-earth: the relief, a File and a View menu, and
// a status line with the view's centre, its width and the elevation under
// the cursor.
#pragma once

#include <QLabel>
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

private:
    void openFile();
    void openLocation();
    void openPath(const QString& path);
    void updateViewLabels();

    EarthState& state_;
    TerrainView* view_ = nullptr;
    QLabel* centreLabel_ = nullptr;
    QLabel* widthLabel_ = nullptr;
    QLabel* cursorLabel_ = nullptr;
    QLabel* noteLabel_ = nullptr;
};

}  // namespace vormelin::earth
