// The viewer's state (ViewerState) in its Qt form: hands work back through
// Qt's event loop and says what changed as Qt signals, which the widgets
// and the bus service connect to.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include "earth/viewer/ViewerState.h"
#include "earth/viewer/ViewerText.h"

namespace vormelin::earth {

inline QColor qtColour(Rgb colour)
{
    return QColor(colour.red, colour.green, colour.blue);
}

// A text of the viewer's table (ViewerText.h) in the language it speaks.
inline QString qtText(const texts::Text& text)
{
    const std::string_view said = texts::say(text);
    return QString::fromUtf8(said.data(), static_cast<qsizetype>(said.size()));
}

class EarthState : public QObject, public ViewerState {
    Q_OBJECT

public:
    explicit EarthState(world::WorldOptions worldOptions = {}, QObject* parent = nullptr);

    // ViewerState's openings with the path and messages as Qt text.
    using QtOpenDone = std::function<void(OpenEnd end, const QString& message)>;
    void openDem(const QString& path, bool keepView = false, QtOpenDone done = {});
    void openWorld(const QString& prefix = {}, QtOpenDone done = {});

signals:
    void sourceChanged();
    void viewChanged();
    void runPointsChanged();
    void openingChanged();
    void openFinished(bool opened, const QString& message);
    void pictureChanged();
    void previewChanged();

protected:
    void changed(Change what) override;
    void finishedOpening(bool opened, const std::string& message) override;
};

}  // namespace vormelin::earth
