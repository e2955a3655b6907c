// vormelin: samples the terrain under a terrain viewer's view into survey
// point files.
#include <QApplication>
#include <QLocale>

#include "app/AppServices.h"
#include "app/Program.h"
#include "app/Translations.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vormelin"));
    QApplication::setApplicationVersion(QStringLiteral(VORMELIN_VERSION));
    // The desktop entry the windows belong to (the Wayland app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vormelin.Vormelin"));
    vormelin::installTranslators(application, QLocale::system());
    vormelin::AppServices services{vormelin::qtFilePrompt(), vormelin::qtMessageSink(),
                                   vormelin::platformTerrainFactory(), vormelin::processEarthHandles()};
    return vormelin::runVormelin(services);
}
