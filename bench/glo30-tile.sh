# Sourced by the sampling benchmarks: a tile the size and shape of a
# Copernicus GLO-30 tile (3600 x 3600 Float32 pixels over 1 x 1 degree,
# 30.0 to 31.0 N, 113.0 to 114.0 E, a pixel centre on each whole arc
# second as the real tiles have it, DEFLATE, 1024-pixel blocks, a COG), of
# synthetic rough ground: hills of a few hundred metres with decimetre
# detail (19.9 MB compressed; a real tile of hilly land is about 44 MB).
# Made with GDAL (gdal_translate) from raw pixels written by python3, once
# per folder.
#
#   glo30_tile FOLDER     prints the tile's path, making it if missing

glo30_tile() {
    local folder=$1 tile=$1/glo30-like.tif
    if [[ ! -s $tile ]]; then
        mkdir -p "$folder"
        python3 - "$folder/ground.f32" <<'PY'
import array, math, sys
n = 3600
# Two profiles and a table of detail: a row is a profile plus the other
# profile shifted, plus detail; cheap enough for 13 million pixels.
across = [sum(160 / 2 ** k * math.sin(0.0021 * 2.1 ** k * c + k) for k in range(6)) for c in range(n + 600)]
down = [sum(140 / 2 ** k * math.cos(0.0017 * 2.2 ** k * r - k) for k in range(6)) for r in range(n)]
detail = [0.1 * ((i * 7919) % 31 - 15) for i in range(4099)]
with open(sys.argv[1], "wb") as out:
    for r in range(n):
        shift = (r * 37) % 600
        base = 500 + down[r]
        row = array.array("f", (base + across[c + shift] + detail[(c + 31 * r) % 4099] for c in range(n)))
        row.tofile(out)
PY
        cat > "$folder/ground.vrt" <<VRT
<VRTDataset rasterXSize="3600" rasterYSize="3600">
  <SRS>EPSG:4326</SRS>
  <GeoTransform>112.999861111111111, 0.000277777777777778, 0, 31.000138888888889, 0, -0.000277777777777778</GeoTransform>
  <VRTRasterBand dataType="Float32" band="1" subClass="VRTRawRasterBand">
    <SourceFilename relativetoVRT="1">ground.f32</SourceFilename>
    <ImageOffset>0</ImageOffset><PixelOffset>4</PixelOffset><LineOffset>14400</LineOffset>
    <ByteOrder>LSB</ByteOrder>
  </VRTRasterBand>
</VRTDataset>
VRT
        gdal_translate -q -of COG -co COMPRESS=DEFLATE -co PREDICTOR=YES -co BLOCKSIZE=1024 -co OVERVIEWS=NONE \
            "$folder/ground.vrt" "$tile"
        rm -f "$folder/ground.f32" "$folder/ground.vrt"
    fi
    echo "$tile"
}
