// The structures of the TLS, debug, load configuration, delay and bound
// import, exception, CLR and COFF symbol directories, as the published PE/COFF
// and ECMA-335 formats lay them out: packed, little-endian, with the formats'
// field names.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t CV_SIGNATURE_RSDS = 0x53445352;  // "RSDS"
inline constexpr uint32_t CV_SIGNATURE_NB10 = 0x3031424E;  // "NB10"
inline constexpr uint32_t METADATA_SIGNATURE = 0x424A5342;  // "BSJB"
inline constexpr uint32_t DELAYLOAD_RVA_BASED = 1;  // Attributes bit 0: the fields are RVAs

#pragma pack(push, 1)

struct IMAGE_TLS_DIRECTORY32 {
  uint32_t StartAddressOfRawData;
  uint32_t EndAddressOfRawData;
  uint32_t AddressOfIndex;
  uint32_t AddressOfCallBacks;
  uint32_t SizeOfZeroFill;
  uint32_t Characteristics;
};

struct IMAGE_TLS_DIRECTORY64 {
  uint64_t StartAddressOfRawData;
  uint64_t EndAddressOfRawData;
  uint64_t AddressOfIndex;
  uint64_t AddressOfCallBacks;
  uint32_t SizeOfZeroFill;
  uint32_t Characteristics;
};

struct IMAGE_DEBUG_DIRECTORY {
  uint32_t Characteristics;
  uint32_t TimeDateStamp;
  uint16_t MajorVersion;
  uint16_t MinorVersion;
  uint32_t Type;
  uint32_t SizeOfData;
  uint32_t AddressOfRawData;
  uint32_t PointerToRawData;  // a file offset
};

// The fixed part of a CodeView PDB 7.0 record; the PDB path follows.
struct CV_INFO_PDB70 {
  uint32_t CvSignature;  // "RSDS"
  uint8_t Signature[16];  // a GUID: Data1 (32 bits), Data2, Data3 (16 bits each), Data4 (8 bytes)
  uint32_t Age;
};

// The fixed part of a CodeView PDB 2.0 record; the PDB path follows.
struct CV_INFO_PDB20 {
  uint32_t CvSignature;  // "NB10"
  uint32_t Offset;
  uint32_t Signature;
  uint32_t Age;
};

struct IMAGE_LOAD_CONFIG_CODE_INTEGRITY {
  uint16_t Flags;
  uint16_t Catalog;
  uint32_t CatalogOffset;
  uint32_t Reserved;
};

struct IMAGE_LOAD_CONFIG_DIRECTORY32 {
  uint32_t Size;
  uint32_t TimeDateStamp;
  uint16_t MajorVersion;
  uint16_t MinorVersion;
  uint32_t GlobalFlagsClear;
  uint32_t GlobalFlagsSet;
  uint32_t CriticalSectionDefaultTimeout;
  uint32_t DeCommitFreeBlockThreshold;
  uint32_t DeCommitTotalFreeThreshold;
  uint32_t LockPrefixTable;
  uint32_t MaximumAllocationSize;
  uint32_t VirtualMemoryThreshold;
  uint32_t ProcessHeapFlags;
  uint32_t ProcessAffinityMask;
  uint16_t CSDVersion;
  uint16_t DependentLoadFlags;
  uint32_t EditList;
  uint32_t SecurityCookie;
  uint32_t SEHandlerTable;
  uint32_t SEHandlerCount;
  uint32_t GuardCFCheckFunctionPointer;
  uint32_t GuardCFDispatchFunctionPointer;
  uint32_t GuardCFFunctionTable;
  uint32_t GuardCFFunctionCount;
  uint32_t GuardFlags;
  IMAGE_LOAD_CONFIG_CODE_INTEGRITY CodeIntegrity;
  uint32_t GuardAddressTakenIatEntryTable;
  uint32_t GuardAddressTakenIatEntryCount;
  uint32_t GuardLongJumpTargetTable;
  uint32_t GuardLongJumpTargetCount;
  uint32_t DynamicValueRelocTable;
  uint32_t CHPEMetadataPointer;
  uint32_t GuardRFFailureRoutine;
  uint32_t GuardRFFailureRoutineFunctionPointer;
  uint32_t DynamicValueRelocTableOffset;
  uint16_t DynamicValueRelocTableSection;
  uint16_t Reserved2;
  uint32_t GuardRFVerifyStackPointerFunctionPointer;
  uint32_t HotPatchTableOffset;
  uint32_t Reserved3;
  uint32_t EnclaveConfigurationPointer;
  uint32_t VolatileMetadataPointer;
  uint32_t GuardEHContinuationTable;
  uint32_t GuardEHContinuationCount;
  uint32_t GuardXFGCheckFunctionPointer;
  uint32_t GuardXFGDispatchFunctionPointer;
  uint32_t GuardXFGTableDispatchFunctionPointer;
  uint32_t CastGuardOsDeterminedFailureMode;
  uint32_t GuardMemcpyFunctionPointer;
};

struct IMAGE_LOAD_CONFIG_DIRECTORY64 {
  uint32_t Size;
  uint32_t TimeDateStamp;
  uint16_t MajorVersion;
  uint16_t MinorVersion;
  uint32_t GlobalFlagsClear;
  uint32_t GlobalFlagsSet;
  uint32_t CriticalSectionDefaultTimeout;
  uint64_t DeCommitFreeBlockThreshold;
  uint64_t DeCommitTotalFreeThreshold;
  uint64_t LockPrefixTable;
  uint64_t MaximumAllocationSize;
  uint64_t VirtualMemoryThreshold;
  uint64_t ProcessAffinityMask;
  uint32_t ProcessHeapFlags;
  uint16_t CSDVersion;
  uint16_t DependentLoadFlags;
  uint64_t EditList;
  uint64_t SecurityCookie;
  uint64_t SEHandlerTable;
  uint64_t SEHandlerCount;
  uint64_t GuardCFCheckFunctionPointer;
  uint64_t GuardCFDispatchFunctionPointer;
  uint64_t GuardCFFunctionTable;
  uint64_t GuardCFFunctionCount;
  uint32_t GuardFlags;
  IMAGE_LOAD_CONFIG_CODE_INTEGRITY CodeIntegrity;
  uint64_t GuardAddressTakenIatEntryTable;
  uint64_t GuardAddressTakenIatEntryCount;
  uint64_t GuardLongJumpTargetTable;
  uint64_t GuardLongJumpTargetCount;
  uint64_t DynamicValueRelocTable;
  uint64_t CHPEMetadataPointer;
  uint64_t GuardRFFailureRoutine;
  uint64_t GuardRFFailureRoutineFunctionPointer;
  uint32_t DynamicValueRelocTableOffset;
  uint16_t DynamicValueRelocTableSection;
  uint16_t Reserved2;
  uint64_t GuardRFVerifyStackPointerFunctionPointer;
  uint32_t HotPatchTableOffset;
  uint32_t Reserved3;
  uint64_t EnclaveConfigurationPointer;
  uint64_t VolatileMetadataPointer;
  uint64_t GuardEHContinuationTable;
  uint64_t GuardEHContinuationCount;
  uint64_t GuardXFGCheckFunctionPointer;
  uint64_t GuardXFGDispatchFunctionPointer;
  uint64_t GuardXFGTableDispatchFunctionPointer;
  uint64_t CastGuardOsDeterminedFailureMode;
  uint64_t GuardMemcpyFunctionPointer;
};

struct IMAGE_DELAYLOAD_DESCRIPTOR {
  uint32_t Attributes;
  uint32_t DllNameRVA;
  uint32_t ModuleHandleRVA;
  uint32_t ImportAddressTableRVA;
  uint32_t ImportNameTableRVA;
  uint32_t BoundImportAddressTableRVA;
  uint32_t UnloadInformationTableRVA;
  uint32_t TimeDateStamp;
};

struct IMAGE_BOUND_IMPORT_DESCRIPTOR {
  uint32_t TimeDateStamp;
  uint16_t OffsetModuleName;  // from the start of the bound import directory
  uint16_t NumberOfModuleForwarderRefs;
};

struct IMAGE_BOUND_FORWARDER_REF {
  uint32_t TimeDateStamp;
  uint16_t OffsetModuleName;
  uint16_t Reserved;
};

// x64 (and IA-64) .pdata entry.
struct IMAGE_RUNTIME_FUNCTION_ENTRY {
  uint32_t BeginAddress;
  uint32_t EndAddress;
  uint32_t UnwindInfoAddress;
};

// ARM and ARM64 .pdata entry: UnwindData is an .xdata RVA when its low two
// bits are 0, else packed unwind data.
struct IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY {
  uint32_t BeginAddress;
  uint32_t UnwindData;
};

// The fixed part of x64 unwind information; the unwind codes (2 bytes each,
// an even number of slots) follow, then the handler RVA or a chained entry.
struct UNWIND_INFO {
  uint8_t VersionAndFlags;  // Version: low 3 bits; Flags: high 5 bits
  uint8_t SizeOfProlog;
  uint8_t CountOfCodes;
  uint8_t FrameRegisterAndOffset;  // FrameRegister: low 4 bits; FrameOffset: high 4 bits
};

struct IMAGE_COR20_HEADER {
  uint32_t cb;
  uint16_t MajorRuntimeVersion;
  uint16_t MinorRuntimeVersion;
  uint32_t MetaDataRva;
  uint32_t MetaDataSize;
  uint32_t Flags;
  uint32_t EntryPointTokenOrRva;
  uint32_t ResourcesRva;
  uint32_t ResourcesSize;
  uint32_t StrongNameSignatureRva;
  uint32_t StrongNameSignatureSize;
  uint32_t CodeManagerTableRva;
  uint32_t CodeManagerTableSize;
  uint32_t VTableFixupsRva;
  uint32_t VTableFixupsSize;
  uint32_t ExportAddressTableJumpsRva;
  uint32_t ExportAddressTableJumpsSize;
  uint32_t ManagedNativeHeaderRva;
  uint32_t ManagedNativeHeaderSize;
};

// The fixed start of the metadata root; the version string (Length bytes)
// follows, then Flags (16 bits), Streams (16 bits) and the stream headers.
struct METADATA_ROOT {
  uint32_t Signature;  // "BSJB"
  uint16_t MajorVersion;
  uint16_t MinorVersion;
  uint32_t Reserved;
  uint32_t Length;
};

// The fixed start of the #~ stream; a 32-bit row count follows for each bit
// set in Valid.
struct METADATA_TABLES_HEADER {
  uint32_t Reserved;
  uint8_t MajorVersion;
  uint8_t MinorVersion;
  uint8_t HeapSizes;
  uint8_t Reserved2;
  uint64_t Valid;
  uint64_t Sorted;
};

struct IMAGE_SYMBOL {
  uint8_t Name[8];  // the name, or 4 zero bytes and an offset into the string table
  uint32_t Value;
  int16_t SectionNumber;
  uint16_t Type;
  uint8_t StorageClass;
  uint8_t NumberOfAuxSymbols;
};

#pragma pack(pop)

static_assert(sizeof(IMAGE_TLS_DIRECTORY32) == 24 && alignof(IMAGE_TLS_DIRECTORY32) == 1);
static_assert(sizeof(IMAGE_TLS_DIRECTORY64) == 40);
static_assert(sizeof(IMAGE_DEBUG_DIRECTORY) == 28);
static_assert(sizeof(CV_INFO_PDB70) == 24 && sizeof(CV_INFO_PDB20) == 16);
static_assert(sizeof(IMAGE_LOAD_CONFIG_CODE_INTEGRITY) == 12);
static_assert(sizeof(IMAGE_LOAD_CONFIG_DIRECTORY32) == 0xC0);
static_assert(offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, SecurityCookie) == 0x3C);
static_assert(offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, GuardFlags) == 0x58);
static_assert(sizeof(IMAGE_LOAD_CONFIG_DIRECTORY64) == 0x140);
static_assert(offsetof(IMAGE_LOAD_CONFIG_DIRECTORY64, SecurityCookie) == 0x58);
static_assert(offsetof(IMAGE_LOAD_CONFIG_DIRECTORY64, GuardFlags) == 0x90);
static_assert(offsetof(IMAGE_LOAD_CONFIG_DIRECTORY64, DynamicValueRelocTableOffset) == 0xE0);
static_assert(sizeof(IMAGE_DELAYLOAD_DESCRIPTOR) == 32);
static_assert(sizeof(IMAGE_BOUND_IMPORT_DESCRIPTOR) == 8 && sizeof(IMAGE_BOUND_FORWARDER_REF) == 8);
static_assert(sizeof(IMAGE_RUNTIME_FUNCTION_ENTRY) == 12 && sizeof(IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY) == 8);
static_assert(sizeof(UNWIND_INFO) == 4);
static_assert(sizeof(IMAGE_COR20_HEADER) == 72);
static_assert(sizeof(METADATA_ROOT) == 16 && sizeof(METADATA_TABLES_HEADER) == 24);
static_assert(sizeof(IMAGE_SYMBOL) == 18 && alignof(IMAGE_SYMBOL) == 1);
