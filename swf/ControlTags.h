#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Bytes.h"
#include "swf/Tag.h"
#include "swf/TagIo.h"

namespace korvan {

// Tags that describe or steer the movie as a whole rather than draw it: file attributes, metadata,
// debugging and script limits, tab order, imported assets, the authoring tool's marks.

// FILEATTRIBUTES (69): the first tag of a movie of version 8 or later. The flags in file order, most
// significant bit first; the 24 bits after them are reserved.
struct FileAttributesTag : Tag {
  FileAttributesTag() : Tag(kFILEATTRIBUTES) {}
  uint8_t Reserved1 = 0;  // 1 bit
  uint8_t UseDirectBlit = 0;
  uint8_t UseGPU = 0;
  uint8_t HasMetadata = 0;  // the movie holds a METADATA tag
  uint8_t ActionScript3 = 0;  // the movie's scripts are ActionScript 3 (DOABC), its DOACTIONs are ignored
  uint8_t Reserved2 = 0;      // 2 bits
  uint8_t UseNetwork = 0;  // a local movie may reach the network instead of local files
  uint32_t Reserved3 = 0;  // 24 bits
  bool operator==(const FileAttributesTag&) const = default;
};

// METADATA (77): an XMP description of the movie (RDF in XML, UTF-8).
struct MetadataTag : Tag {
  MetadataTag() : Tag(kMETADATA) {}
  std::string Metadata;
  bool operator==(const MetadataTag&) const = default;
};

// ENABLEDEBUGGER (58) and ENABLEDEBUGGER2 (64, which has a reserved 16-bit field first): the MD5 hash of
// the password a debugger must give.
struct EnableDebuggerTag : Tag {
  using Tag::Tag;
  uint16_t Reserved = 0;  // ENABLEDEBUGGER2 only
  std::string Password;
  bool operator==(const EnableDebuggerTag&) const = default;
};

// SCRIPTLIMITS (65).
struct ScriptLimitsTag : Tag {
  ScriptLimitsTag() : Tag(kSCRIPTLIMITS) {}
  uint16_t MaxRecursionDepth = 0;
  uint16_t ScriptTimeoutSeconds = 0;
  bool operator==(const ScriptLimitsTag&) const = default;
};

// SETTABINDEX (66): the tab order of the object at a depth.
struct SetTabIndexTag : Tag {
  SetTabIndexTag() : Tag(kSETTABINDEX) {}
  uint16_t Depth = 0;
  uint16_t TabIndex = 0;
  bool operator==(const SetTabIndexTag&) const = default;
};

struct ImportedAsset {
  uint16_t characterId = 0;  // the id the asset takes in this movie
  std::string name;          // the name the other movie exports it under
  bool operator==(const ImportedAsset&) const = default;
};

// IMPORTASSETS (57) and IMPORTASSETS2 (71, which has two reserved bytes after the URL, 1 and 0).
struct ImportAssetsTag : Tag {
  using Tag::Tag;
  std::string URL;  // the movie the assets come from
  uint8_t Reserved1 = 0;  // IMPORTASSETS2 only
  uint8_t Reserved2 = 0;
  uint16_t Count = 0;  // as read; assets may hold fewer when the body ends first
  std::vector<ImportedAsset> assets;
  bool operator==(const ImportAssetsTag& o) const {
    return Tag::operator==(o) && URL == o.URL && Reserved1 == o.Reserved1 && Reserved2 == o.Reserved2 &&
           assets == o.assets;
  }
};

// PRODUCTINFO (41): the tool that compiled the movie (written by the Flex compiler).
struct ProductInfoTag : Tag {
  ProductInfoTag() : Tag(kPRODUCTINFO) {}
  uint32_t ProductId = 0;  // 0 unknown, 1 Macromedia Flex for J2EE, 2 for .NET, 3 Adobe Flex
  uint32_t Edition = 0;    // 0 developer, 1 full commercial, 2 non-commercial, 3 educational, 4 NFR, 5 trial, 6 none
  uint8_t MajorVersion = 0;
  uint8_t MinorVersion = 0;
  uint64_t BuildNumber = 0;
  uint64_t CompilationDate = 0;  // milliseconds since 1970-01-01 UTC
  bool operator==(const ProductInfoTag&) const = default;
};

// DEBUGID (63): the UUID that ties the movie to its debugging information (16 bytes, kept as the body).
struct DebugIdTag : Tag {
  DebugIdTag() : Tag(kDEBUGID) {}
  Bytes Id;
  bool operator==(const DebugIdTag&) const = default;
};

void ReadRecord(ReadContext& ctx, FileAttributesTag& tag);
void WriteRecord(const FileAttributesTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, MetadataTag& tag);
void WriteRecord(const MetadataTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, EnableDebuggerTag& tag);
void WriteRecord(const EnableDebuggerTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, ScriptLimitsTag& tag);
void WriteRecord(const ScriptLimitsTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, SetTabIndexTag& tag);
void WriteRecord(const SetTabIndexTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, ImportAssetsTag& tag);
void WriteRecord(const ImportAssetsTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, ProductInfoTag& tag);
void WriteRecord(const ProductInfoTag& tag, BitBuffer& out, WriteContext& ctx);
void ReadRecord(ReadContext& ctx, DebugIdTag& tag);
void WriteRecord(const DebugIdTag& tag, BitBuffer& out, WriteContext& ctx);

}  // namespace korvan
