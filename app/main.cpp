// vormelin: samples the terrain under a terrain viewer's view into survey
// point files.
#include <QApplication>

#include "app/AppServices.h"
#include "app/Program.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vormelin"));
    QApplication::setApplicationVersion(QStringLiteral(VORMELIN_VERSION));
    vormelin::AppServices services{vormelin::qtFilePrompt(), vormelin::qtMessageSink(),
                                   vormelin::platformTerrainFactory(), vormelin::processEarthHandles()};
    return vormelin::runVormelin(services);
}
