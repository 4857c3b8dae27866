// The structures of the resource directory, of the version record, of icon
// and cursor groups and bitmaps, and of the base relocation table, as the
// published formats lay them out: packed, little-endian, with the formats'
// field names.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t IMAGE_RESOURCE_NAME_IS_STRING = 0x80000000u;
inline constexpr uint32_t IMAGE_RESOURCE_DATA_IS_DIRECTORY = 0x80000000u;
inline constexpr uint32_t VS_FFI_SIGNATURE = 0xFEEF04BDu;

#pragma pack(push, 1)

struct IMAGE_RESOURCE_DIRECTORY {
  uint32_t Characteristics;
  uint32_t TimeDateStamp;
  uint16_t MajorVersion;
  uint16_t MinorVersion;
  uint16_t NumberOfNamedEntries;
  uint16_t NumberOfIdEntries;
};

struct IMAGE_RESOURCE_DIRECTORY_ENTRY {
  uint32_t Name;          // an id, or IMAGE_RESOURCE_NAME_IS_STRING | offset of the name
  uint32_t OffsetToData;  // a data entry, or IMAGE_RESOURCE_DATA_IS_DIRECTORY | offset of a directory
};

struct IMAGE_RESOURCE_DATA_ENTRY {
  uint32_t OffsetToData;  // an RVA
  uint32_t Size;
  uint32_t CodePage;
  uint32_t Reserved;
};

struct VS_FIXEDFILEINFO {
  uint32_t dwSignature;
  uint32_t dwStrucVersion;
  uint32_t dwFileVersionMS;
  uint32_t dwFileVersionLS;
  uint32_t dwProductVersionMS;
  uint32_t dwProductVersionLS;
  uint32_t dwFileFlagsMask;
  uint32_t dwFileFlags;
  uint32_t dwFileOS;
  uint32_t dwFileType;
  uint32_t dwFileSubtype;
  uint32_t dwFileDateMS;
  uint32_t dwFileDateLS;
};

// The header of a group icon or group cursor resource, and of an .ico/.cur file.
struct GRPICONDIR {
  uint16_t idReserved;
  uint16_t idType;  // 1 icon, 2 cursor
  uint16_t idCount;
};

// One image of a group icon resource; nId is the id of its RT_ICON resource.
struct GRPICONDIRENTRY {
  uint8_t bWidth;
  uint8_t bHeight;
  uint8_t bColorCount;
  uint8_t bReserved;
  uint16_t wPlanes;
  uint16_t wBitCount;
  uint32_t dwBytesInRes;
  uint16_t nId;
};

// One image of a group cursor resource; wHeight counts the XOR and AND masks.
struct GRPCURSORDIRENTRY {
  uint16_t wWidth;
  uint16_t wHeight;
  uint16_t wPlanes;
  uint16_t wBitCount;
  uint32_t dwBytesInRes;
  uint16_t nId;
};

// One image of an .ico file (an .cur file holds the hotspot in the planes
// and bit count fields).
struct ICONDIRENTRY {
  uint8_t bWidth;
  uint8_t bHeight;
  uint8_t bColorCount;
  uint8_t bReserved;
  uint16_t wPlanes;
  uint16_t wBitCount;
  uint32_t dwBytesInRes;
  uint32_t dwImageOffset;
};

struct BITMAPFILEHEADER {
  uint16_t bfType;  // "BM"
  uint32_t bfSize;
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;
};

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

struct IMAGE_BASE_RELOCATION {
  uint32_t VirtualAddress;
  uint32_t SizeOfBlock;
};

#pragma pack(pop)

static_assert(sizeof(IMAGE_RESOURCE_DIRECTORY) == 16 && alignof(IMAGE_RESOURCE_DIRECTORY) == 1);
static_assert(sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY) == 8);
static_assert(sizeof(IMAGE_RESOURCE_DATA_ENTRY) == 16);
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
static_assert(sizeof(GRPICONDIR) == 6);
static_assert(sizeof(GRPICONDIRENTRY) == 14 && sizeof(GRPCURSORDIRENTRY) == 14);
static_assert(sizeof(ICONDIRENTRY) == 16);
static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(IMAGE_BASE_RELOCATION) == 8);
