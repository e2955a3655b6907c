// The data the benchmarks run on: points as a sampled grid gives them, inside
// one 3-degree zone (zone 38, central meridian 114°E).
#pragma once

#include <string>
#include <vector>

#include "geodesy/GaussKruger.h"
#include "table/PointTable.h"

namespace vormelin::bench {

constexpr int kZone = 38;
constexpr int kMillionRows = 1'000'000;

// count points spread over latitudes 18°..54°N and longitudes 112.5°..115.5°E,
// in a fixed pseudo-random order.
std::vector<GeodeticPoint> zonePoints(int count);

// A collection table of rows the way sampling fills it: point number,
// latitude and longitude with twelve decimals, altitude with three. Built
// once per process and shared.
const PointTable& collectionTable();

// buildCollectionText(collectionTable()), built once.
const std::string& collectionText();

// convertToPlaneTable(collectionTable()), built once.
const PointTable& planeTable();

}  // namespace vormelin::bench
