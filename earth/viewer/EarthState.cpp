#include "earth/viewer/EarthState.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vormelin::earth {
namespace {

// Runs functor on the window's thread, through the application's event loop.
void postToWindowThread(std::function<void()> functor)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(functor), Qt::QueuedConnection);
}

}  // namespace

EarthState::EarthState(world::WorldOptions worldOptions, QObject* parent)
    : QObject(parent), ViewerState(postToWindowThread, std::move(worldOptions))
{
}

namespace {

ViewerState::OpenDone fromQt(EarthState::QtOpenDone done)
{
    if (!done)
        return {};
    return [done = std::move(done)](OpenEnd end, const std::string& message) {
        done(end, QString::fromStdString(message));
    };
}

}  // namespace

void EarthState::openDem(const QString& path, bool keepView, QtOpenDone done)
{
    ViewerState::openDem(path.toStdString(), keepView, fromQt(std::move(done)));
}

void EarthState::openWorld(const QString& prefix, QtOpenDone done)
{
    ViewerState::openWorld(prefix.toStdString(), fromQt(std::move(done)));
}

void EarthState::changed(Change what)
{
    switch (what) {
    case Change::source: emit sourceChanged(); break;
    case Change::view: emit viewChanged(); break;
    case Change::runPoints: emit runPointsChanged(); break;
    case Change::opening: emit openingChanged(); break;
    case Change::picture: emit pictureChanged(); break;
    case Change::preview: emit previewChanged(); break;
    }
}

void EarthState::finishedOpening(bool opened, const std::string& message)
{
    emit openFinished(opened, QString::fromStdString(message));
}

}  // namespace vormelin::earth
