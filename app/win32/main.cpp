// vormelin: samples the terrain under Google Earth's view into survey point
// files. The native Windows form of the desktop program.
#include <windows.h>

#include <exception>
#include <string>

#include "app/win32/Program.h"
#include "app/win32/Text.h"
#include "desktop/Messages.h"
#include "sampling/PlatformTerrain.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*show*/)
{
    // The messages speak English where Windows speaks English to the user,
    // Chinese everywhere else, like the captions.
    wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), locale, LOCALE_NAME_MAX_LENGTH, 0) > 0)
        vormelin::messages::useLanguage(vormelin::messages::languageOfLocale(vormelin::win32::narrow(locale)));
    // Start-up: EarthHandles exist empty from here on and are released when
    // the program ends (runVormelin), the last point before the application.
    vormelin::EarthHandles& handles = vormelin::processEarthHandles();
    vormelin::win32::Services services{
        [](vormelin::EarthHandles& held) { return vormelin::makePlatformTerrainQuery(held); }, handles};
    try {
        return vormelin::win32::runVormelin(services);
    } catch (const std::exception& error) {
        const std::wstring text = vormelin::win32::widen(vormelin::messages::cannotStart(error.what()));
        MessageBoxW(nullptr, text.c_str(), L"Vormelin", MB_OK | MB_ICONERROR);
    }
    return 1;
}
