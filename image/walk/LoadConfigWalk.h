// The load configuration directory as data: the structure for its own declared
// Size (a field that lies beyond Size, or beyond the end of the file, is
// absent, not zero), in its PE32 or PE64 form, with GuardFlags decoded and the
// tables it points at listed as RVAs: the SafeSEH handlers (PE32), and the
// control-flow guard function, address-taken IAT, long-jump target and
// EH-continuation tables. Each table is bounded by its count, the file and a
// budget linear in the file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CPeParser;

// The fields of IMAGE_LOAD_CONFIG_DIRECTORY32/64, in order.
enum class LoadConfigField : uint8_t {
  Size, TimeDateStamp, MajorVersion, MinorVersion, GlobalFlagsClear, GlobalFlagsSet,
  CriticalSectionDefaultTimeout, DeCommitFreeBlockThreshold, DeCommitTotalFreeThreshold, LockPrefixTable,
  MaximumAllocationSize, VirtualMemoryThreshold, ProcessHeapFlags, ProcessAffinityMask, CSDVersion,
  DependentLoadFlags, EditList, SecurityCookie, SEHandlerTable, SEHandlerCount, GuardCFCheckFunctionPointer,
  GuardCFDispatchFunctionPointer, GuardCFFunctionTable, GuardCFFunctionCount, GuardFlags, CodeIntegrityFlags,
  CodeIntegrityCatalog, CodeIntegrityCatalogOffset, CodeIntegrityReserved, GuardAddressTakenIatEntryTable,
  GuardAddressTakenIatEntryCount, GuardLongJumpTargetTable, GuardLongJumpTargetCount, DynamicValueRelocTable,
  CHPEMetadataPointer, GuardRFFailureRoutine, GuardRFFailureRoutineFunctionPointer, DynamicValueRelocTableOffset,
  DynamicValueRelocTableSection, Reserved2, GuardRFVerifyStackPointerFunctionPointer, HotPatchTableOffset,
  Reserved3, EnclaveConfigurationPointer, VolatileMetadataPointer, GuardEHContinuationTable,
  GuardEHContinuationCount, GuardXFGCheckFunctionPointer, GuardXFGDispatchFunctionPointer,
  GuardXFGTableDispatchFunctionPointer, CastGuardOsDeterminedFailureMode, GuardMemcpyFunctionPointer,
  kCount
};
inline constexpr size_t kLoadConfigFieldCount = static_cast<size_t>(LoadConfigField::kCount);

// Where a field lies in each form, and its name as the format gives it
// ("CodeIntegrity.Flags" for the parts of CodeIntegrity).
struct LoadConfigFieldInfo {
  const char* name;
  uint16_t offset32, size32, offset64, size64;
};
const LoadConfigFieldInfo& LoadConfigFieldOf(LoadConfigField field);

// A table of RVAs the load configuration points at (by VA, with a count).
struct GuardTable {
  enum End : uint8_t {
    kNone,       // the pointer or the count is absent or 0
    kComplete,   // all entries of the count were read
    kNotPlaced,  // the table's VA is not placed in the file
    kPastFile,   // the entries run out of the file (or out of the budget): cut there
  };
  End end = kNone;
  uint64_t va = 0;
  uint64_t count = 0;  // as stored
  uint32_t stride = 4;  // bytes per entry: the RVA and the flag bytes after it
  std::vector<uint32_t> rvas;
  std::vector<uint8_t> flags;  // the first flag byte of each entry, when the stride holds one
};

struct LoadConfig {
  enum End : uint8_t {
    kNone,      // no load configuration directory, or it is not placed
    kComplete,  // the structure's declared Size lies wholly in the file
    kPastFile,  // the structure runs out of the file: the fields past it are absent
  };
  End end = kNone;
  uint32_t directoryRva = 0;
  uint32_t directorySize = 0;
  uint64_t fileOffset = 0;
  bool pe64 = false;
  // The declared Size is larger than the directory's size (the loader reads
  // the declared Size).
  bool sizeExceedsDirectory = false;
  std::array<std::optional<uint64_t>, kLoadConfigFieldCount> values{};

  const std::optional<uint64_t>& operator[](LoadConfigField f) const { return values[static_cast<size_t>(f)]; }

  GuardTable seHandlers;              // PE32 only
  GuardTable guardCFFunctions;
  GuardTable guardAddressTakenIat;
  GuardTable guardLongJumpTargets;
  GuardTable guardEHContinuations;
};

LoadConfig WalkLoadConfig(const CPeParser& parser);

// The IMAGE_GUARD_ flag names set in GuardFlags (IMAGE_GUARD_CF_INSTRUMENTED, ...), in bit
// order; the function-table stride (the top 4 bits) is not a flag and is left out.
std::vector<std::string> GuardFlagNames(uint32_t guardFlags);

const char* LoadConfigEndText(LoadConfig::End end);
const char* GuardTableEndText(GuardTable::End end);
