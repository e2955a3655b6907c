// GDAL as the terrain readers use it: its drivers registered once (the
// GeoTIFF driver alone where that is all a DEM needs), and every
// wait on the network bounded, for /vsicurl/ DEMs and the world tiles alike.
#pragma once

namespace vormelin::dem {

// How long reading terrain over the network may keep the program waiting.
// Each limit is GDAL's own configuration option where the user has set it
// (in the environment, or with CPLSetConfigOption before the first use).
struct NetworkLimits {
    double connectSeconds = 10;     // GDAL_HTTP_CONNECTTIMEOUT
    double stallSeconds = 30;       // GDAL_HTTP_LOW_SPEED_TIME: less than a byte a second that long
    double requestSeconds = 600;    // GDAL_HTTP_TIMEOUT: one whole request; of the world terrain, one whole
                                    // fetch, all its tries and the waits between them
    int retries = 2;                // GDAL_HTTP_MAX_RETRY
    double retryDelaySeconds = 1;   // GDAL_HTTP_RETRY_DELAY
};

// Registers GDAL's drivers and sets the defaults of the limits as GDAL's
// options where the user has not set them. Safe to call from any thread, any
// number of times.
void registerGdal();

// Registers GDAL's GeoTIFF driver alone, with the same defaults: for a reader
// whose file is most likely a GeoTIFF, which tries it first and registers
// every driver (registerGdal) only when it does not open. Every driver's
// registration maps some 7 MiB more of GDAL into the process.
void registerGdalGeoTiff();

// Whether registerGdal has run.
bool everyGdalDriverRegistered() noexcept;

// The limits in force now.
NetworkLimits networkLimits();

}  // namespace vormelin::dem
