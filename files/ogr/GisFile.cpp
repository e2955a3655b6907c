#include "files/ogr/GisFile.h"

#include "files/ogr/GdalData.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <charconv>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace vormelin::ogr {

namespace {

// A text as an OGR style string's quoted value takes it: a double quote and
// a backslash escaped by a backslash.
std::string styleText(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// A point's name as the text of a GIS field, which GDAL takes as UTF-8 (a
// shapefile's driver writes it in the code page its .cpg names): the
// collection's bytes are code page 936, and a name that is valid UTF-8
// already is taken as it stands. A CSV keeps the bytes as they stand.
std::string fieldText(GisFormat format, const std::string& name)
{
    if (format == GisFormat::csv || CPLIsUTF8(name.data(), static_cast<int>(name.size())))
        return name;
    char* recoded = CPLRecode(name.c_str(), "CP936", CPL_ENC_UTF8);
    std::string text = recoded ? recoded : name;
    CPLFree(recoded);
    return text;
}

// The layer of spot heights in a DXF drawing.
constexpr const char* kSpotHeightLayer = "GCD";

// A value as the point files write it: exactly three decimals, correctly
// rounded (std::to_chars, as the table's plane texts).
std::string threeDecimals(double value)
{
    char text[400];
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3).ptr);
}

// Keeps GDAL from printing its errors on stderr while they become messages.
class QuietErrors {
public:
    QuietErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietErrors() { CPLPopErrorHandler(); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
};

std::string gdalReason()
{
    const char* message = CPLGetLastErrorMsg();
    return message && *message ? message : "GDAL gives no reason";
}

const char* driverName(GisFormat format)
{
    switch (format) {
    case GisFormat::geoPackage: return "GPKG";
    case GisFormat::shapefile: return "ESRI Shapefile";
    case GisFormat::geoJson: return "GeoJSON";
    case GisFormat::kml: return "KML";
    case GisFormat::dxf: return "DXF";
    case GisFormat::csv: return "CSV";
    }
    return "";
}

struct Dataset {
    GDALDataset* dataset = nullptr;
    ~Dataset() { close(); }
    bool close()
    {
        if (!dataset)
            return true;
        // Closing writes what is still buffered; a failure there is an error.
        CPLErrorReset();
        GDALClose(dataset);
        dataset = nullptr;
        return CPLGetLastErrorType() < CE_Failure;
    }
};

std::filesystem::path fsPath(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void registerGdal()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        useInstalledGdalData();
        GDALAllRegister();
    });
}

// The files GDAL wrote into its in-memory folder, named beside target.
Result<std::vector<GisFile>, GisError> collectFiles(const std::string& folder, const std::filesystem::path& target,
                                                    const std::string& kind, const std::string& path)
{
    std::vector<GisFile> files;
    char** names = VSIReadDir(folder.c_str());
    for (int i = 0; names && names[i]; ++i) {
        const std::string file = folder + "/" + names[i];
        vsi_l_offset length = 0;
        const GByte* data = VSIGetMemFileBuffer(file.c_str(), &length, FALSE);
        if (!data)
            continue;
        files.push_back({utf8(target.parent_path() / fsPath(names[i])),
                         std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length))});
    }
    CSLDestroy(names);
    std::sort(files.begin(), files.end(), [](const GisFile& a, const GisFile& b) { return a.path < b.path; });
    if (files.empty())
        return fail(GisError{"cannot write the " + kind + " " + path + ": GDAL wrote no file"});
    return files;
}

// A folder of GDAL's in-memory file system for one dataset, removed with it.
struct MemoryFolder {
    std::string folder;
    MemoryFolder()
    {
        static std::atomic<unsigned> runs{0};
        folder = "/vsimem/vormelin-gis-" + std::to_string(++runs);
        VSIMkdir(folder.c_str(), 0755);
    }
    ~MemoryFolder() { VSIRmdirRecursive(folder.c_str()); }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;
};

// Whether GDAL's DXF templates are there; GDAL's own message names neither
// the file nor the folder.
Result<void, GisError> checkDxfTemplates(const std::string& path)
{
    for (const char* data : {"header.dxf", "trailer.dxf"})
        if (gdalDataFile(data).empty())
            return fail(GisError{"cannot write " + path + ": GDAL's data file " + data + " is not in "
                                 + CPLGetConfigOption("GDAL_DATA", "the folder GDAL was built with")
                                 + "; reinstall Vormelin, or set GDAL_DATA to the folder that holds it"});
    return {};
}

}  // namespace

std::optional<GisFormat> gisFormatOf(std::string_view path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    std::string extension;
    for (const char c : path.substr(dot + 1))
        extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "gpkg")
        return GisFormat::geoPackage;
    if (extension == "shp")
        return GisFormat::shapefile;
    if (extension == "geojson" || extension == "json")
        return GisFormat::geoJson;
    if (extension == "kml")
        return GisFormat::kml;
    if (extension == "dxf")
        return GisFormat::dxf;
    if (extension == "csv")
        return GisFormat::csv;
    return std::nullopt;
}

std::string gisFormatName(GisFormat format)
{
    switch (format) {
    case GisFormat::geoPackage: return "GeoPackage";
    case GisFormat::shapefile: return "shapefile";
    case GisFormat::geoJson: return "GeoJSON";
    case GisFormat::kml: return "KML";
    case GisFormat::dxf: return "DXF";
    case GisFormat::csv: return "CSV";
    }
    return {};
}

bool gisFormatHoldsCrs(GisFormat format) noexcept
{
    return format != GisFormat::dxf && format != GisFormat::csv;
}

bool gisFormatHoldsMetadata(GisFormat format) noexcept
{
    return format != GisFormat::shapefile && format != GisFormat::csv;
}

std::string verticalSystemText(const std::string& definition)
{
    OGRSpatialReference crs;
    if (definition.empty() || crs.SetFromUserInput(definition.c_str()) != OGRERR_NONE)
        return {};
    // WGS 84's heights above its ellipsoid (EPSG:4979).
    if (crs.IsGeographic() && crs.GetAxesCount() == 3) {
        const char* authority = crs.GetAuthorityName(nullptr);
        const char* code = crs.GetAuthorityCode(nullptr);
        return std::string(crs.GetName()) + " ellipsoidal height"
            + (authority && code ? " (" + std::string(authority) + ":" + code + ")" : std::string());
    }
    if (!crs.IsCompound() && !crs.IsVertical())
        return {};
    const char* name = crs.GetAttrValue("VERT_CS");
    const char* authority = crs.GetAuthorityName("VERT_CS");
    const char* code = crs.GetAuthorityCode("VERT_CS");
    std::string text = name ? name : "";
    if (authority && code)
        text += (text.empty() ? "" : " (") + std::string(authority) + ":" + code + (text.empty() ? "" : ")");
    return text;
}

std::string GisMetadata::description() const
{
    std::string text = "Terrain points";
    if (!heights.empty())
        text += "; heights: " + heights;
    if (!credit.empty())
        text += "; " + credit;
    return text;
}

namespace {

std::string escapedXml(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// A DXF comment line: DXF text is in the header's code page (GDAL's
// template says ANSI_1252), so "©" is its byte there and anything else
// beyond ASCII, or a line break, a "?".
std::string dxfCommentText(const std::string& text)
{
    std::string line;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (c == 0xC2 && k + 1 < text.size() && static_cast<unsigned char>(text[k + 1]) == 0xA9) {
            line += '\xA9';
            ++k;
        } else if (c >= 0x80) {
            while (k + 1 < text.size() && (static_cast<unsigned char>(text[k + 1]) & 0xC0) == 0x80)
                ++k;
            line += '?';
        } else {
            line += c < 0x20 ? ' ' : static_cast<char>(c);
        }
    }
    return line;
}

// The metadata written into the bytes of a format whose driver has no
// option for it.
void addMetadata(GisFormat format, std::string& bytes, const GisMetadata& metadata)
{
    if (format == GisFormat::kml) {
        const std::string opening = "<Document id=\"root_doc\">";
        if (const std::size_t at = bytes.find(opening); at != std::string::npos)
            bytes.insert(at + opening.size(),
                         "\n<description>" + escapedXml(metadata.description()) + "</description>");
    } else if (format == GisFormat::dxf) {
        const std::string eol = bytes.find("\r\n") != std::string::npos ? "\r\n" : "\n";
        bytes.insert(0, "999" + eol + dxfCommentText(metadata.description()) + eol);
    }
}

}  // namespace

Result<std::vector<GisFile>, GisError> buildGisFiles(const std::string& path, const std::vector<GisPoint>& points,
                                                     const std::string& crsDefinition, const GisMetadata& metadata)
{
    const std::optional<GisFormat> format = gisFormatOf(path);
    if (!format)
        return fail(GisError{"cannot tell the GIS format of " + path
                             + " by its extension: name it .gpkg, .shp, .geojson, .kml, .dxf or .csv"});
    registerGdal();
    const QuietErrors quiet;
    const std::string kind = gisFormatName(*format);
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName(*format));
    if (!driver)
        return fail(GisError{"cannot write " + path + ": this GDAL has no " + kind + " driver"});
    if (*format == GisFormat::dxf)
        if (Result<void, GisError> templates = checkDxfTemplates(path); !templates)
            return fail(std::move(templates).error());

    // Built in GDAL's in-memory file system, in a folder of its own.
    static std::atomic<unsigned> runs{0};
    const std::filesystem::path target = fsPath(path);
    const std::string name = utf8(target.filename());
    const std::string stem = utf8(target.stem());
    const std::string folder = "/vsimem/vormelin-gis-" + std::to_string(++runs);
    const std::string inMemory = folder + "/" + name;
    VSIMkdir(folder.c_str(), 0755);
    struct Cleanup {
        std::string folder;
        ~Cleanup() { VSIRmdirRecursive(folder.c_str()); }
    } cleanup{folder};

    CPLStringList datasetOptions, layerOptions;
    switch (*format) {
    case GisFormat::kml: datasetOptions.SetNameValue("NameField", "number"); break;
    case GisFormat::csv:
        layerOptions.SetNameValue("LINEFORMAT", "CRLF");
        layerOptions.SetNameValue("STRING_QUOTING", "IF_NEEDED");  // GDAL 3.6 quotes the numbers otherwise
        break;
    case GisFormat::geoJson: layerOptions.SetNameValue("RFC7946", "NO"); break;
    default: break;
    }
    if (!metadata.empty() && (*format == GisFormat::geoJson || *format == GisFormat::geoPackage))
        layerOptions.SetNameValue("DESCRIPTION", metadata.description().c_str());
    const bool named = std::any_of(points.begin(), points.end(), [](const GisPoint& p) { return p.name.has_value(); });
    // The names in code page 936, as the Chinese GIS programs read a
    // shapefile's text, with a .cpg that says so to the others.
    if (named && *format == GisFormat::shapefile)
        layerOptions.SetNameValue("ENCODING", "936");

    OGRSpatialReference crs;
    const bool withCrs = *format == GisFormat::kml || !crsDefinition.empty();
    if (withCrs) {
        const OGRErr imported = *format == GisFormat::kml ? crs.importFromEPSG(4326)
                                                          : crs.SetFromUserInput(crsDefinition.c_str());
        if (imported != OGRERR_NONE)
            return fail(GisError{"cannot write " + path + ": GDAL does not take its coordinate system: " + gdalReason()});
        crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }

    CPLErrorReset();
    Dataset out;
    out.dataset = driver->Create(inMemory.c_str(), 0, 0, 0, GDT_Unknown, datasetOptions.List());
    if (!out.dataset)
        return fail(GisError{"cannot write the " + kind + " " + path + ": " + gdalReason()});
    // A CSV is a plain table of number, easting, northing and elevation,
    // with names that leave no doubt which is which, the values written as
    // the point files write them (three decimals: "500000.000", "10.000").
    const bool csv = *format == GisFormat::csv;
    OGRLayer* layer = out.dataset->CreateLayer(stem.empty() ? "points" : stem.c_str(), withCrs ? &crs : nullptr,
                                               csv ? wkbNone : wkbPoint25D, layerOptions.List());
    if (!layer)
        return fail(GisError{"cannot write the " + kind + " " + path + ": " + gdalReason()});
    if (*format == GisFormat::geoPackage) {
        if (!metadata.heights.empty())
            layer->SetMetadataItem("HEIGHT_SYSTEM", metadata.heights.c_str());
        if (!metadata.credit.empty())
            layer->SetMetadataItem("CREDIT", metadata.credit.c_str());
    }
    const bool dxf = *format == GisFormat::dxf;
    const auto label = [named, format](const GisPoint& point) {
        return named ? fieldText(*format, point.name.value_or(std::string())) : std::to_string(point.number);
    };
    std::vector<std::pair<const char*, OGRFieldType>> fields;
    if (!dxf)
        fields.emplace_back("number", named ? OFTString : OFTInteger64);
    if (csv) {
        for (const char* column : {"easting", "northing", "elevation"})
            fields.emplace_back(column, OFTString);
    }
    for (const auto& [fieldName, type] : fields) {
        OGRFieldDefn field(fieldName, type);
        if (layer->CreateField(&field) != OGRERR_NONE)
            return fail(GisError{"cannot write the " + kind + " " + path + ": " + gdalReason()});
    }

    const bool transaction = out.dataset->TestCapability(ODsCTransactions) && out.dataset->StartTransaction() == OGRERR_NONE;
    for (const GisPoint& point : points) {
        const auto write = [&](const char* dxfLayer, const std::string& style) {
            OGRFeature feature(layer->GetLayerDefn());
            if (dxf) {
                feature.SetField("Layer", dxfLayer);
                if (!style.empty())
                    feature.SetStyleString(style.c_str());
            } else if (named) {
                feature.SetField("number", label(point).c_str());
            } else {
                feature.SetField("number", static_cast<GIntBig>(point.number));
            }
            if (csv) {
                feature.SetField("easting", threeDecimals(point.x).c_str());
                feature.SetField("northing", threeDecimals(point.y).c_str());
                feature.SetField("elevation", threeDecimals(point.z).c_str());
            } else {
                OGRPoint geometry(point.x, point.y, point.z);
                feature.SetGeometry(&geometry);
            }
            return layer->CreateFeature(&feature) == OGRERR_NONE;
        };
        // In DXF each point is a spot height as the Chinese mapping packages
        // draw one: the point and its height as a text beside it, on layer
        // GCD (高程点), and the number on a layer of its own.
        bool written = write(dxf ? kSpotHeightLayer : "", "");
        if (written && dxf)
            written = write("NUMBERS", "LABEL(f:\"Arial\",t:\"" + styleText(label(point)) + "\",s:1g)");
        if (written && dxf) {
            char height[64];
            std::snprintf(height, sizeof height, "%.2f", point.z);
            const std::string text = std::string(height) == "-0.00" ? "0.00" : height;
            written = write(kSpotHeightLayer, "LABEL(f:\"Arial\",t:\"" + text + "\",s:1g,p:1,dx:1g,dy:-0.5g)");
        }
        if (!written)
            return fail(GisError{"cannot write point " + label(point) + " to the " + kind + " " + path
                                 + ": " + gdalReason()});
    }
    if (transaction && out.dataset->CommitTransaction() != OGRERR_NONE)
        return fail(GisError{"cannot write the " + kind + " " + path + ": " + gdalReason()});
    if (!out.close())
        return fail(GisError{"cannot write the " + kind + " " + path + ": " + gdalReason()});

    std::vector<GisFile> files;
    char** names = VSIReadDir(folder.c_str());
    for (int i = 0; names && names[i]; ++i) {
        const std::string file = folder + "/" + names[i];
        vsi_l_offset length = 0;
        const GByte* data = VSIGetMemFileBuffer(file.c_str(), &length, FALSE);
        if (!data)
            continue;
        files.push_back({utf8(target.parent_path() / fsPath(names[i])),
                         std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length))});
        if (!metadata.empty() && names[i] == name)
            addMetadata(*format, files.back().bytes, metadata);
    }
    CSLDestroy(names);
    std::sort(files.begin(), files.end(), [](const GisFile& a, const GisFile& b) { return a.path < b.path; });
    if (files.empty())
        return fail(GisError{"cannot write the " + kind + " " + path + ": GDAL wrote no file"});
    return files;
}

Result<std::vector<GisFile>, GisError> buildGisDrawing(const std::string& path, const GisDrawing& drawing,
                                                       const std::string& crsDefinition)
{
    const std::optional<GisFormat> format = gisFormatOf(path);
    if (!format || *format == GisFormat::kml || *format == GisFormat::csv)
        return fail(GisError{"cannot tell the drawing format of " + path
                             + " by its extension: name it .dxf, .gpkg, .shp or .geojson"});
    registerGdal();
    const QuietErrors quiet;
    const std::string kind = gisFormatName(*format);
    const bool dxf = *format == GisFormat::dxf;
    if (!dxf && !drawing.labels.empty())
        return fail(GisError{"cannot write " + path + ": its labels go into a DXF drawing only; name it .dxf"});
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName(*format));
    if (!driver)
        return fail(GisError{"cannot write " + path + ": this GDAL has no " + kind + " driver"});
    if (dxf)
        if (Result<void, GisError> templates = checkDxfTemplates(path); !templates)
            return fail(std::move(templates).error());
    const MemoryFolder memory;
    const std::filesystem::path target = fsPath(path);
    const std::string stem = utf8(target.stem());
    const std::string inMemory = memory.folder + "/" + utf8(target.filename());

    OGRSpatialReference crs;
    const bool withCrs = !dxf && !crsDefinition.empty();
    if (withCrs) {
        if (crs.SetFromUserInput(crsDefinition.c_str()) != OGRERR_NONE)
            return fail(GisError{"cannot write " + path + ": GDAL does not take its coordinate system: " + gdalReason()});
        crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    CPLStringList layerOptions;
    if (*format == GisFormat::geoJson)
        layerOptions.SetNameValue("RFC7946", "NO");
    CPLErrorReset();
    Dataset out;
    out.dataset = driver->Create(inMemory.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!out.dataset)
        return fail(GisError{"cannot write the " + kind + " " + path + ": " + gdalReason()});
    OGRLayer* layer = out.dataset->CreateLayer(stem.empty() ? "lines" : stem.c_str(), withCrs ? &crs : nullptr,
                                               wkbLineString25D, layerOptions.List());
    if (!layer)
        return fail(GisError{"cannot write the " + kind + " " + path + ": " + gdalReason()});
    if (!dxf) {
        OGRFieldDefn elevation("elevation", OFTReal);
        OGRFieldDefn layerName("layer", OFTString);
        if (layer->CreateField(&elevation) != OGRERR_NONE || layer->CreateField(&layerName) != OGRERR_NONE)
            return fail(GisError{"cannot write the " + kind + " " + path + ": " + gdalReason()});
    }
    const bool transaction = out.dataset->TestCapability(ODsCTransactions) && out.dataset->StartTransaction() == OGRERR_NONE;
    const auto failed = [&](const std::string& what) {
        return fail(GisError{"cannot write " + what + " to the " + kind + " " + path + ": " + gdalReason()});
    };
    for (std::size_t k = 0; k < drawing.lines.size(); ++k) {
        const GisLine& line = drawing.lines[k];
        OGRFeature feature(layer->GetLayerDefn());
        if (dxf) {
            feature.SetField("Layer", line.layer.c_str());
        } else {
            feature.SetField("elevation", line.elevation);
            feature.SetField("layer", line.layer.c_str());
        }
        OGRLineString geometry;
        for (const GisVertex& v : line.vertices)
            geometry.addPoint(v.x, v.y, v.z);
        feature.SetGeometry(&geometry);
        if (layer->CreateFeature(&feature) != OGRERR_NONE)
            return failed("line " + std::to_string(k + 1));
    }
    for (std::size_t k = 0; k < drawing.labels.size(); ++k) {
        const GisLabel& label = drawing.labels[k];
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField("Layer", label.layer.c_str());
        std::string text;
        for (const char c : label.text) {
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        char height[64];
        std::snprintf(height, sizeof height, "%.6g", label.height);
        const std::string style = "LABEL(f:\"Arial\",t:\"" + text + "\",s:" + height + "g,p:1)";
        feature.SetStyleString(style.c_str());
        OGRPoint geometry(label.at.x, label.at.y, label.at.z);
        feature.SetGeometry(&geometry);
        if (layer->CreateFeature(&feature) != OGRERR_NONE)
            return failed("label " + std::to_string(k + 1));
    }
    if (transaction && out.dataset->CommitTransaction() != OGRERR_NONE)
        return fail(GisError{"cannot write the " + kind + " " + path + ": " + gdalReason()});
    if (!out.close())
        return fail(GisError{"cannot write the " + kind + " " + path + ": " + gdalReason()});
    return collectFiles(memory.folder, target, kind, path);
}

namespace {

// The names an earlier dataset of the format may have beside its main file,
// as suffixes of the main file's name without its extension ("x" of
// "x.shp"), or, with a leading '-', of the whole name ("y.gpkg-wal").
std::vector<std::string> sideSuffixes(GisFormat format)
{
    switch (format) {
    case GisFormat::shapefile:
        return {".shx", ".dbf", ".prj", ".cpg", ".qpj", ".qix", ".sbn", ".sbx", ".fbn",
                ".fbx", ".ain", ".aih", ".atx", ".ixs", ".mxs", ".shp.xml"};
    case GisFormat::geoPackage: return {"-wal", "-shm", "-journal"};
    case GisFormat::csv: return {".csvt"};
    default: return {};
    }
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Whether path is a file or a link (not followed).
bool fileOrLink(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    return !ec && (status.type() == std::filesystem::file_type::regular
                   || status.type() == std::filesystem::file_type::symlink);
}

}  // namespace

std::vector<std::string> staleGisFiles(const std::string& path, const std::vector<GisFile>& files,
                                       const std::vector<std::string>& keep)
{
    const std::optional<GisFormat> format = gisFormatOf(path);
    if (!format)
        return {};
    const std::filesystem::path target = fsPath(path);
    const std::filesystem::path base = target.parent_path() / target.stem();
    std::vector<std::filesystem::path> ours;
    for (const GisFile& file : files)
        ours.push_back(fsPath(file.path));
    for (const std::string& name : keep)
        ours.push_back(fsPath(name));

    std::vector<std::string> stale;
    for (const std::string& suffix : sideSuffixes(*format)) {
        // SQLite names its journals in lower case only.
        const bool journal = suffix.front() == '-';
        for (const std::string& cased : journal ? std::vector<std::string>{suffix}
                                                : std::vector<std::string>{suffix, upper(suffix)}) {
            std::filesystem::path candidate = journal ? target : base;
            candidate += fsPath(cased);
            if (!fileOrLink(candidate))
                continue;
            // Not a file the run writes or reads, also under another name
            // (a file system that ignores case).
            const bool oneOfOurs = std::any_of(ours.begin(), ours.end(), [&candidate](const std::filesystem::path& own) {
                std::error_code ec;
                return candidate == own || std::filesystem::equivalent(candidate, own, ec);
            });
            const std::string text = utf8(candidate);
            if (!oneOfOurs && std::find(stale.begin(), stale.end(), text) == stale.end())
                stale.push_back(text);
        }
    }
    return stale;
}

Result<void, GisError> removeStaleGisFiles(const std::string& path, const std::vector<std::string>& stale,
                                           std::vector<std::string>& removed)
{
    for (const std::string& name : stale) {
        const std::filesystem::path file = fsPath(name);
        if (!fileOrLink(file))
            continue;
        std::error_code ec;
        if (!std::filesystem::remove(file, ec) && ec)
            return fail(GisError{"cannot remove " + name + ", which belonged to the dataset that " + path
                                 + " replaced: " + ec.message() + "; remove it yourself, or GIS programs will "
                                   "take it for part of the new " + gisFormatName(*gisFormatOf(path))});
        removed.push_back(name);
    }
    return {};
}

}  // namespace vormelin::ogr
