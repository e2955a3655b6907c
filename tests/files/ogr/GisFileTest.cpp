// The GIS outputs read back with GDAL: every format holds the 3D points with
// their numbers, in the system asked for where the format holds one.
#include "files/ogr/GisFile.h"

#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <thread>

#include "support/ScratchFolder.h"

namespace vormelin::ogr {
namespace {

using vormelin::testing::ScratchFolder;

const std::vector<GisPoint> kPoints = {{1, 38528945.951, 3320151.288, 50.0, {}},
                                       {2, 38529045.951, 3320151.288, 51.25, {}},
                                       {3, 38528945.951, 3320251.288, -2.5, {}}};

struct ReadBack {
    std::map<std::int64_t, GisPoint> points;  // by number
    std::string authority;                    // the EPSG code of the layer's system, if any
    std::set<std::string> dxfLayers;
    std::map<std::string, std::string> dxfHeights;  // "easting,northing" of the text → the height written
};

ReadBack readBack(const std::filesystem::path& path)
{
    GDALAllRegister();
    ReadBack back;
    // A CSV names its coordinate columns.
    const char* csv[] = {"X_POSSIBLE_NAMES=easting", "Y_POSSIBLE_NAMES=northing", "Z_POSSIBLE_NAMES=elevation", nullptr};
    GDALDataset* dataset = static_cast<GDALDataset*>(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, path.extension() == ".csv" ? csv : nullptr, nullptr));
    EXPECT_NE(dataset, nullptr) << path;
    if (!dataset)
        return back;
    OGRLayer* layer = dataset->GetLayer(0);
    if (const OGRSpatialReference* crs = layer->GetSpatialRef()) {
        OGRSpatialReference copy(*crs);
        copy.AutoIdentifyEPSG();
        const char* code = copy.GetAuthorityCode(nullptr);
        back.authority = code ? code : "?";
    }
    std::map<std::string, std::string> dxfNumbers;  // position → number text
    for (auto& feature : *layer) {
        const OGRGeometry* geometry = feature->GetGeometryRef();
        if (!geometry || wkbFlatten(geometry->getGeometryType()) != wkbPoint) {
            ADD_FAILURE() << "a feature without a point in " << path;
            continue;
        }
        const OGRPoint* point = geometry->toPoint();
        if (feature->GetFieldIndex("Layer") >= 0 && feature->GetFieldIndex("number") < 0) {
            const std::string dxfLayer = feature->GetFieldAsString("Layer");
            back.dxfLayers.insert(dxfLayer);
            const std::string where = std::to_string(point->getX()) + "," + std::to_string(point->getY());
            if (dxfLayer == "NUMBERS")
                dxfNumbers[where] = feature->GetFieldAsString("Text");
            else if (*feature->GetFieldAsString("Text"))
                back.dxfHeights[where] = feature->GetFieldAsString("Text");
            else
                back.points[-static_cast<std::int64_t>(back.points.size()) - 1] = {0, point->getX(), point->getY(), point->getZ(), {}};
            continue;
        }
        // KML keeps the number as the placemark's name.
        const std::int64_t number = feature->GetFieldAsInteger64(feature->GetFieldIndex("number") >= 0 ? "number" : "Name");
        back.points[number] = {number, point->getX(), point->getY(), point->getZ(), {}};
    }
    // DXF: the numbers are texts at the points.
    if (!dxfNumbers.empty()) {
        std::map<std::int64_t, GisPoint> numbered;
        for (auto& [key, point] : back.points) {
            const std::string where = std::to_string(point.x) + "," + std::to_string(point.y);
            point.number = std::stoll(dxfNumbers[where]);
            numbered[point.number] = point;
        }
        back.points = numbered;
    }
    GDALClose(dataset);
    return back;
}

TEST(GisFile, EveryFormatHoldsThePointsWithTheirNumbers)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string authority;  // "" where the format holds no system
    };
    const Case cases[] = {
        {"site.gpkg", {"site.gpkg"}, "4526"},
        {"site.shp", {"site.dbf", "site.prj", "site.shp", "site.shx"}, "4526"},
        {"site.geojson", {"site.geojson"}, "4526"},
        {"site.dxf", {"site.dxf"}, ""},
        {"site.csv", {"site.csv"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder("gis");
        const std::string path = (folder / c.name).string();
        const auto files = buildGisFiles(path, kPoints, "EPSG:4526");
        ASSERT_TRUE(files) << files.error().message;
        std::vector<std::string> names;
        for (const GisFile& file : *files) {
            names.push_back(std::filesystem::path(file.path).filename().string());
            EXPECT_EQ(std::filesystem::path(file.path).parent_path(), folder.path());
            ScratchFolder::write(file.path, file.bytes);
        }
        EXPECT_EQ(names, c.files);
        EXPECT_EQ(folder.entries(), c.files.size());  // nothing written but the files returned

        const ReadBack back = readBack(path);
        ASSERT_EQ(back.points.size(), kPoints.size());
        for (const GisPoint& expected : kPoints) {
            const GisPoint& point = back.points.at(expected.number);
            EXPECT_DOUBLE_EQ(point.x, expected.x);  // easting first, as GIS wants it
            EXPECT_DOUBLE_EQ(point.y, expected.y);
            EXPECT_DOUBLE_EQ(point.z, expected.z);
        }
        EXPECT_EQ(back.authority, c.authority);
        if (std::string(c.name) == "site.csv") {
            // Three decimals, as in the point files.
            EXPECT_EQ(files->front().bytes.substr(0, 70),
                      "number,easting,northing,elevation\r\n1,38528945.951,3320151.288,50.000\r\n");
        }
        if (std::string(c.name) == "site.dxf") {
            // Spot heights: the point and its height to the centimetre, a
            // metre east and half a metre south of it, on layer GCD.
            EXPECT_EQ(back.dxfLayers, (std::set<std::string>{"GCD", "NUMBERS"}));
            const std::map<std::string, std::string> heights = {
                {std::to_string(38528946.951) + "," + std::to_string(3320150.788), "50.00"},
                {std::to_string(38529046.951) + "," + std::to_string(3320150.788), "51.25"},
                {std::to_string(38528946.951) + "," + std::to_string(3320250.788), "-2.50"}};
            EXPECT_EQ(back.dxfHeights, heights);
        }
    }
}

// The heights' system and the credit, where the format holds such text, read
// back as GDAL reads them; a shapefile and a CSV are written as without them.
TEST(GisFile, TheFormatsThatHoldMetadataSayTheHeightsAndTheCreditAndTheOthersStayAsTheyWere)
{
    const GisMetadata metadata{"EGM2008 height (EPSG:3855)", "© Somebody 2014; all rights reserved"};
    const std::string description =
        "Terrain points; heights: EGM2008 height (EPSG:3855); © Somebody 2014; all rights reserved";
    EXPECT_EQ(metadata.description(), description);
    enum class Said { layerMetadata, description, kmlDocument, dxfComment, nowhere };
    struct Case {
        const char* name;
        Said said;
    };
    const Case cases[] = {
        {"site.gpkg", Said::layerMetadata}, {"site.geojson", Said::description}, {"site.kml", Said::kmlDocument},
        {"site.dxf", Said::dxfComment},     {"site.shp", Said::nowhere},         {"site.csv", Said::nowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder("gis");
        const std::string path = (folder / c.name).string();
        const bool kml = std::string(c.name) == "site.kml";
        const std::vector<GisPoint> points = kml ? std::vector<GisPoint>{{1, 114.2, 31.05, 50.0}} : kPoints;
        const auto files = buildGisFiles(path, points, "EPSG:4526", metadata);
        const auto plain = buildGisFiles(path, points, "EPSG:4526");
        ASSERT_TRUE(files && plain);
        EXPECT_EQ(gisFormatHoldsMetadata(*gisFormatOf(path)), c.said != Said::nowhere);
        for (const GisFile& file : *files)
            ScratchFolder::write(file.path, file.bytes);
        EXPECT_EQ(readBack(path).points.size(), points.size());  // still read as before

        const std::string& bytes =
            std::find_if(files->begin(), files->end(), [&](const GisFile& file) { return file.path == path; })->bytes;
        GDALDataset* dataset = static_cast<GDALDataset*>(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
        ASSERT_NE(dataset, nullptr);
        OGRLayer* layer = dataset->GetLayer(0);
        const auto item = [&](const char* key) {
            const char* value = layer->GetMetadataItem(key);
            return std::string(value ? value : "");
        };
        switch (c.said) {
        case Said::layerMetadata:
            EXPECT_EQ(item("HEIGHT_SYSTEM"), metadata.heights);
            EXPECT_EQ(item("CREDIT"), metadata.credit);
            EXPECT_EQ(item("DESCRIPTION"), description);  // gpkg_contents
            break;
        case Said::description:
            EXPECT_NE(bytes.find("\"description\": \"" + description + "\""), std::string::npos) << bytes;
            break;
        case Said::kmlDocument:
            EXPECT_NE(bytes.find("<Document id=\"root_doc\">\n<description>" + description + "</description>"),
                      std::string::npos)
                << bytes;
            break;
        case Said::dxfComment: {
            // In the code page of the DXF's header, Windows-1252: © is A9.
            const std::string eol = bytes.find("\r\n") != std::string::npos ? "\r\n" : "\n";
            EXPECT_EQ(bytes.substr(0, 60), ("999" + eol + "Terrain points; heights: EGM2008 height (EPSG:3855); \xA9 Somebody")
                                               .substr(0, 60));
            break;
        }
        case Said::nowhere:
            for (std::size_t k = 0; k < files->size(); ++k)
                if (!(*files)[k].path.ends_with(".dbf"))  // a dBASE table holds the day it was written
                    EXPECT_EQ((*files)[k].bytes, (*plain)[k].bytes) << (*files)[k].path;
            break;
        }
        GDALClose(dataset);
    }
}

TEST(GisFile, KmlHoldsLongitudeAndLatitudeOnWgs84)
{
    ScratchFolder folder("gis");
    const std::string path = (folder / "site.kml").string();
    const std::vector<GisPoint> positions = {{1, 114.3, 30.0, 50.0, {}}, {2, 114.31, 30.005, 51.25, {}}};
    const auto files = buildGisFiles(path, positions, "EPSG:4526");  // the plane system is no matter for KML
    ASSERT_TRUE(files) << files.error().message;
    ASSERT_EQ(files->size(), 1u);
    ScratchFolder::write(files->front().path, files->front().bytes);
    EXPECT_NE(files->front().bytes.find("<name>2</name>"), std::string::npos);
    const ReadBack back = readBack(path);
    ASSERT_EQ(back.points.size(), 2u);
    EXPECT_NEAR(back.points.at(2).x, 114.31, 1e-9);
    EXPECT_NEAR(back.points.at(2).y, 30.005, 1e-9);
    EXPECT_DOUBLE_EQ(back.points.at(2).z, 51.25);
    EXPECT_EQ(back.authority, "4326");
}

// Point names as a Chinese collection holds them, in code page 936, read
// back by GDAL as the text they are in every format; a name in UTF-8
// already stays as it is; a CSV keeps the bytes, as the point files do.
TEST(GisFile, ChineseNamesAreReadBackAsTheirText)
{
    const std::string kongZhiDian = "\xbf\xd8\xd6\xc6\xb5\xe3" "2";         // 控制点2 in code page 936
    const std::string shuiZhunDian = "\xe6\xb0\xb4\xe5\x87\x86\xe7\x82\xb9";  // 水准点 in UTF-8
    const std::vector<GisPoint> named = {{1, 38528945.951, 3320151.288, 50.0, kongZhiDian},
                                         {2, 38529045.951, 3320151.288, 51.25, std::string("K3")},
                                         {3, 38528945.951, 3320251.288, -2.5, shuiZhunDian}};
    const std::vector<std::string> asText = {"控制点2", "K3", "水准点"};
    for (const char* name : {"site.gpkg", "site.shp", "site.geojson", "site.kml", "site.dxf", "site.csv"}) {
        SCOPED_TRACE(name);
        ScratchFolder folder("gis");
        const std::filesystem::path path = folder / name;
        const auto files = buildGisFiles(path.string(), named, "EPSG:4526");
        ASSERT_TRUE(files) << files.error().message;
        for (const GisFile& file : *files) {
            ScratchFolder::write(file.path, file.bytes);
            if (std::filesystem::path(file.path).extension() == ".cpg")
                EXPECT_EQ(file.bytes, "936");
        }
        GDALAllRegister();
        GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR));
        ASSERT_TRUE(dataset);
        std::vector<std::string> texts;
        for (auto& feature : *dataset->GetLayer(0)) {
            const char* field = path.extension() == ".kml" ? "Name" : path.extension() == ".dxf" ? "Text" : "number";
            if (path.extension() != ".dxf" || std::string(feature->GetFieldAsString("Layer")) == "NUMBERS")
                texts.emplace_back(feature->GetFieldAsString(field));
        }
        if (path.extension() == ".csv")
            EXPECT_EQ(texts, (std::vector<std::string>{kongZhiDian, "K3", shuiZhunDian}));
        else
            EXPECT_EQ(texts, asText);
    }
}

TEST(GisFile, NamesWhatItCannotWrite)
{
    EXPECT_EQ(buildGisFiles("site.txt", kPoints, "").error().message,
              "cannot tell the GIS format of site.txt by its extension: name it .gpkg, .shp, .geojson, .kml, .dxf or .csv");
    const auto badCrs = buildGisFiles("site.gpkg", kPoints, "no such system");
    ASSERT_FALSE(badCrs);
    EXPECT_NE(badCrs.error().message.find("does not take its coordinate system"), std::string::npos);
    // No system at all is fine, and so is no point.
    EXPECT_TRUE(buildGisFiles("site.geojson", kPoints, ""));
    EXPECT_TRUE(buildGisFiles("site.gpkg", {}, "EPSG:4526"));
    EXPECT_EQ(gisFormatOf("a/b.c/SITE.GPKG"), GisFormat::geoPackage);
    EXPECT_FALSE(gisFormatOf("a.dir/site"));
}

// A new dataset replaces the whole old one: the files the old one had
// beside it that the new one does not write are stale, and nothing else is:
// not another base name, not another format's files, not a folder, not a
// file the run reads.
TEST(GisFile, StaleFilesAreTheSideFilesOfTheOldDatasetOnly)
{
    const ScratchFolder folder("gis-stale");
    struct Case {
        const char* path;
        std::vector<std::string> present;
        std::set<std::string> stale;
    };
    const Case cases[] = {
        {"x.shp",
         {"x.shp", "x.shx", "x.dbf", "x.prj", "x.cpg", "x.qix", "x.sbn", "x.SBX", "x.shp.xml", "x.qpj", "X.qix",
          "xy.qix", "x.txt", "x.gpkg-wal", "x.csvt", "x.qix.bak"},
         {"x.prj", "x.cpg", "x.qix", "x.sbn", "x.SBX", "x.shp.xml", "x.qpj"}},  // the new one has no system: no .prj
        {"y.gpkg", {"y.gpkg", "y.gpkg-wal", "y.gpkg-shm", "y.gpkg-journal", "y.gpkg-WAL", "y.dbf"},
         {"y.gpkg-wal", "y.gpkg-shm", "y.gpkg-journal"}},
        {"z.csv", {"z.csv", "z.csvt", "z.prj"}, {"z.csvt"}},
        {"w.geojson", {"w.geojson", "w.prj", "w.qix"}, {}},
    };
    for (const Case& c : cases) {
        for (const std::string& name : c.present)
            ScratchFolder::write(folder / name, "old");
        const std::string path = (folder / c.path).string();
        const auto files = buildGisFiles(path, kPoints, "");
        ASSERT_TRUE(files) << files.error().message;
        const std::vector<std::string> stale = staleGisFiles(path, *files, {});
        std::set<std::string> names;
        for (const std::string& name : stale)
            names.insert(std::filesystem::path(name).filename().string());
        EXPECT_EQ(names, c.stale) << c.path;
    }

    // A link goes (not what it points to), a folder and a run's input stay.
    std::filesystem::create_directory(folder / "x.fbn");
    std::filesystem::create_symlink(folder / "x.txt", folder / "x.atx");
    const std::string path = (folder / "x.shp").string();
    const auto files = buildGisFiles(path, kPoints, "");
    ASSERT_TRUE(files);
    const std::vector<std::string> stale = staleGisFiles(path, *files, {(folder / "x.cpg").string()});
    std::vector<std::string> removed;
    ASSERT_TRUE(removeStaleGisFiles(path, stale, removed));
    EXPECT_EQ(removed, stale);
    for (const char* gone : {"x.prj", "x.qix", "x.sbn", "x.SBX", "x.shp.xml", "x.qpj", "x.atx"})
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / gone))) << gone;
    for (const char* kept : {"x.cpg", "x.fbn", "x.txt", "X.qix", "xy.qix", "x.qix.bak", "x.shp", "x.dbf"})
        EXPECT_TRUE(std::filesystem::exists(folder / kept)) << kept;
}

// GDAL finds its data files once a thread, so a thread of its own sees a
// GDAL_DATA without them.
TEST(GisFile, NamesTheDataFileGdalLacks)
{
    ScratchFolder empty("gis-without-data");
    const std::string folder = empty.path().string();
    const std::string set = CPLGetConfigOption("GDAL_DATA", "");
    CPLSetConfigOption("GDAL_DATA", folder.c_str());
    std::string message;
    std::thread([&] {
        const auto dxf = buildGisFiles("site.dxf", kPoints, "");
        message = dxf ? "written" : dxf.error().message;
        CPLFinderClean();
    }).join();
    CPLSetConfigOption("GDAL_DATA", set.empty() ? nullptr : set.c_str());
    EXPECT_EQ(message, "cannot write site.dxf: GDAL's data file header.dxf is not in " + folder
                           + "; reinstall Vormelin, or set GDAL_DATA to the folder that holds it");
}

}  // namespace
}  // namespace vormelin::ogr
