// Camera metadata of JPEG files: the marker sections up to the image data, the
// EXIF directories (TIFF-structured, either byte order) with their GPS and Canon
// maker-note parts, the comment, IPTC and XMP sections, and the fixed-format
// English description of all of it for the image information text. Every offset
// and count read from a file is checked against its section, so damaged or hostile
// data are skipped, never followed out of bounds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A marker section as read: its marker code (or kXmpSection for an XMP APP1) and
// its bytes, the two length bytes included.
struct JpegSection {
    int32_t type = 0;
    std::vector<uint8_t> data;
};

constexpr int32_t kXmpSection = 4321;

struct ExifInfo {
    ExifInfo() { Reset(); }

    // All zero except flash, white balance and metering mode (-1); no sections.
    void Reset();
    // Appends the description lines ("\r\n" ends each).
    void Describe(std::string& text) const;

    char cameraMake[32];
    char cameraModel[40];
    char dateTime[20];
    int32_t height;
    int32_t width;
    int32_t orientation;
    int32_t isColour;
    int32_t process;
    int32_t flash;
    float focalLength;
    float exposureTime;
    float aperture;
    float distance; // m; negative = infinite
    float ccdWidth;
    float exposureBias;
    float digitalZoomRatio;
    int32_t focalLength35mm;
    int32_t whiteBalance;
    int32_t meteringMode;
    int32_t exposureProgram;
    int32_t exposureMode;
    int32_t isoEquivalent;
    int32_t lightSource;
    int32_t distanceRange;
    float xResolution;
    float yResolution;
    int32_t resolutionUnit;
    char comment[2000];
    int32_t commentLength;
    int32_t commentIsUnicode;
    int32_t thumbnailOffset;
    int32_t thumbnailSize;
    int32_t jfifPresent;
    int16_t densityUnit;
    int16_t xDensity;
    int16_t yDensity;
    int32_t gpsPresent;
    char gpsLatitude[31];
    char gpsLongitude[31];
    char gpsAltitude[20];
    int32_t dateTimeOffsets[10];
    int32_t dateTimeCount;
    int32_t largestOffset;

    // Working values of the EXIF section that the derived values need.
    float exifImageWidth;
    float focalPlaneXResolution;
    float focalPlaneUnits;
    int32_t orientationCount;

    std::vector<JpegSection> sections;
};

// Reads the marker sections of an open JPEG file from its start: true when the
// start of the scan was reached, false at the end-of-image marker, on a read error
// or when the file does not start with 0xFF 0xD8. SOFn, APP0, EXIF APP1, XMP APP1
// and the first comment are decoded on the way; every section is kept.
bool ReadJpegSections(ExifInfo& info, std::FILE* file);

// Decodes the EXIF APP1 section `data` (length bytes included) into `info`; other
// byte orders than "II" and "MM" are left undecoded.
void ProcessExifSection(ExifInfo& info, const uint8_t* data, uint32_t length);

// Appends the IPTC lines of an APP13 section (length bytes included).
void DescribeIptc(std::string& text, const uint8_t* data, uint32_t length);
