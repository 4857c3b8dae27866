// Picture files put together in memory from resources, for a viewer to draw
// or a tool to write out: the .ico file of a group icon (ICONDIR, one
// ICONDIRENTRY per image with its file offset, then the images of the RT_ICON
// resources the group names), the .cur file of a group cursor, a single icon
// or cursor image as an .ico/.cur of one image, and a bitmap as a .bmp.
// Only bytes that lie in the file are used; the images put together in one
// call hold at most as many bytes as the file, so a hostile group naming one
// large image many times cannot make the result grow faster than the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CPeParser;
struct ResourceTree;
struct ResourceDataEntry;

// The .ico (RT_GROUP_ICON) or .cur (RT_GROUP_CURSOR) file of a group leaf.
// Each entry takes the resource of its id in the group's language, else in
// any language; an entry whose image is absent or not in the file is left
// out. Empty when no image could be placed.
std::vector<uint8_t> GroupIconFile(const CPeParser& parser, const ResourceTree& tree, size_t groupLeaf);

// One RT_ICON leaf as an .ico file of one image, one RT_CURSOR leaf as a .cur
// file; the size and depth come from the image's own header (PNG or DIB).
std::vector<uint8_t> SingleIconFile(const CPeParser& parser, const ResourceTree& tree, size_t iconLeaf);

// An RT_BITMAP resource (a DIB) as a .bmp file: a BITMAPFILEHEADER before it.
std::vector<uint8_t> BitmapFile(const CPeParser& parser, const ResourceDataEntry& data);

// The picture a leaf shows: the file of a group icon or cursor, of a single
// icon or cursor, or of a bitmap; empty for other types. extension is "ico",
// "cur" or "bmp".
struct PictureFile {
  std::string extension;
  std::vector<uint8_t> bytes;
};
PictureFile PictureOf(const CPeParser& parser, const ResourceTree& tree, size_t leaf);

// The file of every group icon and group cursor leaf, in tree order, each
// with its ResourcePath; the images of all of them together hold at most as
// many bytes as the file, so later groups past that are left out.
struct GroupPicture {
  size_t leaf;
  std::string path;
  PictureFile file;
};
std::vector<GroupPicture> AllGroupIconFiles(const CPeParser& parser, const ResourceTree& tree);
