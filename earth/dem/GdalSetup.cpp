#include "earth/dem/GdalSetup.h"

#include <gdal_frmts.h>
#include <gdal_priv.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

namespace vormelin::dem {
namespace {

const NetworkLimits kDefaults;

double numberOption(const char* name, double fallback)
{
    const char* text = CPLGetConfigOption(name, nullptr);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end != text && value >= 0 ? value : fallback;
}

void setDefault(const char* name, const std::string& value)
{
    const char* set = CPLGetConfigOption(name, nullptr);
    if (!set || !*set)
        CPLSetConfigOption(name, value.c_str());
}

void setNetworkDefaults()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Without these a server that accepts a connection and never answers
        // holds a /vsicurl/ open for as long as it likes.
        setDefault("GDAL_HTTP_CONNECTTIMEOUT", std::to_string(static_cast<int>(kDefaults.connectSeconds)));
        setDefault("GDAL_HTTP_LOW_SPEED_TIME", std::to_string(static_cast<int>(kDefaults.stallSeconds)));
        setDefault("GDAL_HTTP_LOW_SPEED_LIMIT", "1");
        setDefault("GDAL_HTTP_TIMEOUT", std::to_string(static_cast<int>(kDefaults.requestSeconds)));
        setDefault("GDAL_HTTP_MAX_RETRY", std::to_string(kDefaults.retries));
        setDefault("GDAL_HTTP_RETRY_DELAY", std::to_string(static_cast<int>(kDefaults.retryDelaySeconds)));
    });
}

std::atomic<bool> everyDriver{false};

}  // namespace

void registerGdal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        setNetworkDefaults();
        GDALAllRegister();
        everyDriver = true;
    });
}

void registerGdalGeoTiff()
{
    static std::once_flag once;
    std::call_once(once, [] {
        setNetworkDefaults();
        GDALRegister_GTiff();
        // GDAL_SKIP, as GDALAllRegister honours it.
        GetGDALDriverManager()->AutoSkipDrivers();
    });
}

bool everyGdalDriverRegistered() noexcept
{
    return everyDriver;
}

NetworkLimits networkLimits()
{
    setNetworkDefaults();
    NetworkLimits limits;
    limits.connectSeconds = numberOption("GDAL_HTTP_CONNECTTIMEOUT", kDefaults.connectSeconds);
    limits.stallSeconds = numberOption("GDAL_HTTP_LOW_SPEED_TIME", kDefaults.stallSeconds);
    limits.requestSeconds = numberOption("GDAL_HTTP_TIMEOUT", kDefaults.requestSeconds);
    limits.retries = static_cast<int>(numberOption("GDAL_HTTP_MAX_RETRY", kDefaults.retries));
    limits.retryDelaySeconds = numberOption("GDAL_HTTP_RETRY_DELAY", kDefaults.retryDelaySeconds);
    return limits;
}

}  // namespace vormelin::dem
