/*
 * WalkLoadConfig finds the load configuration directory, takes its declared Size from the first 4
 * bytes and reads the structure's bytes for that Size, no further than the end of the last field
 * it knows. It fills each field whose bytes were read wholly, in the PE32 or PE64 layout that
 * kFields gives. It then lists the tables the structure points at with ReadTable. All of them
 * share one entry budget, so the total stays linear in the file. The other functions turn guard
 * flags and End values into text.
 */
#include "walk/LoadConfigWalk.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "format/DirectoryStructs.h"
#include "format/EnumText.h"
#include "walk/HeaderFlags.h"
#include "walk/RvaReader.h"

namespace {

using D32 = IMAGE_LOAD_CONFIG_DIRECTORY32;
using D64 = IMAGE_LOAD_CONFIG_DIRECTORY64;

// One kFields entry per field: the stringized name, then the field's offset and size in
// IMAGE_LOAD_CONFIG_DIRECTORY32 and in IMAGE_LOAD_CONFIG_DIRECTORY64, all taken with offsetof and
// sizeof.
#define QUILLET_LC(name)                                                                                 \
  LoadConfigFieldInfo {                                                                                  \
    #name, uint16_t(offsetof(D32, name)), uint16_t(sizeof(D32::name)), uint16_t(offsetof(D64, name)), \
        uint16_t(sizeof(D64::name))                                                                      \
  }
// CodeIntegrity is a nested structure, so each part is given by its byte offset `at` inside it and
// a fixed size, the same in both forms; e.g. CatalogOffset is 4 bytes at CodeIntegrity + 4.
#define QUILLET_LC_CI(part, size, at)                                                                      \
  LoadConfigFieldInfo {                                                                                    \
    "CodeIntegrity." #part, uint16_t(offsetof(D32, CodeIntegrity) + at), size,                             \
        uint16_t(offsetof(D64, CodeIntegrity) + at), size                                                  \
  }

// Indexed by LoadConfigField, so the entries must follow the enum's order; the static_assert below
// checks only that the counts agree.
const LoadConfigFieldInfo kFields[] = {
    QUILLET_LC(Size), QUILLET_LC(TimeDateStamp), QUILLET_LC(MajorVersion), QUILLET_LC(MinorVersion),
    QUILLET_LC(GlobalFlagsClear), QUILLET_LC(GlobalFlagsSet), QUILLET_LC(CriticalSectionDefaultTimeout),
    QUILLET_LC(DeCommitFreeBlockThreshold), QUILLET_LC(DeCommitTotalFreeThreshold), QUILLET_LC(LockPrefixTable),
    QUILLET_LC(MaximumAllocationSize), QUILLET_LC(VirtualMemoryThreshold), QUILLET_LC(ProcessHeapFlags),
    QUILLET_LC(ProcessAffinityMask), QUILLET_LC(CSDVersion), QUILLET_LC(DependentLoadFlags), QUILLET_LC(EditList),
    QUILLET_LC(SecurityCookie), QUILLET_LC(SEHandlerTable), QUILLET_LC(SEHandlerCount),
    QUILLET_LC(GuardCFCheckFunctionPointer), QUILLET_LC(GuardCFDispatchFunctionPointer),
    QUILLET_LC(GuardCFFunctionTable), QUILLET_LC(GuardCFFunctionCount), QUILLET_LC(GuardFlags),
    QUILLET_LC_CI(Flags, 2, 0), QUILLET_LC_CI(Catalog, 2, 2), QUILLET_LC_CI(CatalogOffset, 4, 4),
    QUILLET_LC_CI(Reserved, 4, 8), QUILLET_LC(GuardAddressTakenIatEntryTable),
    QUILLET_LC(GuardAddressTakenIatEntryCount), QUILLET_LC(GuardLongJumpTargetTable),
    QUILLET_LC(GuardLongJumpTargetCount), QUILLET_LC(DynamicValueRelocTable), QUILLET_LC(CHPEMetadataPointer),
    QUILLET_LC(GuardRFFailureRoutine), QUILLET_LC(GuardRFFailureRoutineFunctionPointer),
    QUILLET_LC(DynamicValueRelocTableOffset), QUILLET_LC(DynamicValueRelocTableSection), QUILLET_LC(Reserved2),
    QUILLET_LC(GuardRFVerifyStackPointerFunctionPointer), QUILLET_LC(HotPatchTableOffset), QUILLET_LC(Reserved3),
    QUILLET_LC(EnclaveConfigurationPointer), QUILLET_LC(VolatileMetadataPointer),
    QUILLET_LC(GuardEHContinuationTable), QUILLET_LC(GuardEHContinuationCount),
    QUILLET_LC(GuardXFGCheckFunctionPointer), QUILLET_LC(GuardXFGDispatchFunctionPointer),
    QUILLET_LC(GuardXFGTableDispatchFunctionPointer), QUILLET_LC(CastGuardOsDeterminedFailureMode),
    QUILLET_LC(GuardMemcpyFunctionPointer),
};
static_assert(std::size(kFields) == kLoadConfigFieldCount);

#undef QUILLET_LC
#undef QUILLET_LC_CI

// GuardFlags' top 4 bits (bits 28 to 31) give the extra bytes each guard table entry holds after
// its RVA.
constexpr uint32_t kStrideShift = 28;

// Reads a table of `count` entries of `stride` bytes at a VA: the 32-bit RVA
// of each, and its first flag byte when the stride holds one.
void ReadTable(const RvaReader& reader, const std::optional<uint64_t>& va, const std::optional<uint64_t>& count,
               uint32_t stride, uint64_t& budget, GuardTable& table) {
  // The stride is recorded even for a table that ends up kNone.
  table.stride = stride;
  if (!va || !count || *va == 0 || *count == 0) return;
  table.va = *va;
  table.count = *count;
  const auto rva = reader.VaToRva(*va);
  // A VA below the image base or an RVA with no file bytes lists no entries at all.
  if (!rva || !reader.Offset(*rva)) {
    table.end = GuardTable::kNotPlaced;
    return;
  }
  table.end = GuardTable::kComplete;
  // The stored count may be huge, but each entry read spends one unit of the shared budget. Once
  // the budget is 0, `entry` is empty and the table ends as kPastFile, so k never exceeds the
  // budget.
  for (uint64_t k = 0; k < *count; ++k) {
    const uint64_t at = uint64_t(*rva) + k * stride;
    const auto entry = budget > 0 ? reader.Value<uint32_t>(at) : std::nullopt;
    if (!entry) {
      table.end = GuardTable::kPastFile;
      return;
    }
    --budget;
    table.rvas.push_back(*entry);
    // A flag byte beyond the file is recorded as 0, so `flags` stays as long as `rvas`.
    if (stride > 4) table.flags.push_back(reader.Value<uint8_t>(at + 4).value_or(0));
  }
}

}  // namespace

// The field must be below LoadConfigField::kCount; kFields has no entry for kCount itself.
const LoadConfigFieldInfo& LoadConfigFieldOf(LoadConfigField field) { return kFields[static_cast<size_t>(field)]; }

LoadConfig WalkLoadConfig(const CPeParser& parser) {
  LoadConfig lc;
  RvaReader reader(parser);
  const auto dir = reader.DirectoryStart(DirectoryIndex::kLoadConfig);
  if (!dir) return lc;
  // Without 4 readable bytes for Size, nothing is filled and `end` stays kNone.
  const auto size = reader.Value<uint32_t>(dir->rva);
  if (!size) return lc;
  lc.directoryRva = dir->rva;
  lc.directorySize = dir->size;
  lc.fileOffset = dir->offset;
  lc.pe64 = reader.PointerSize() == 8;
  lc.sizeExceedsDirectory = *size > dir->size;
  // Only the known fields are read, however large the size.
  uint64_t known = 0;
  // `known` is the end of the field that ends last in this form. Read is given it as a limit, so a
  // Size of gigabytes reads no more than the known fields.
  for (const LoadConfigFieldInfo& f : kFields)
    known = std::max<uint64_t>(known, lc.pe64 ? f.offset64 + f.size64 : f.offset32 + f.size32);
  const RvaReader::Mapped mapped = reader.Read(dir->rva, *size, known);
  const std::span<const uint8_t> bytes = mapped.bytes;
  // The structure counts as cut when fewer than its declared Size bytes lie in the file, even if
  // every known field was read.
  lc.end = mapped.mapped < *size ? LoadConfig::kPastFile : LoadConfig::kComplete;
  for (size_t i = 0; i < kLoadConfigFieldCount; ++i) {
    const LoadConfigFieldInfo& f = kFields[i];
    const uint64_t at = lc.pe64 ? f.offset64 : f.offset32;
    const uint64_t len = lc.pe64 ? f.size64 : f.size32;
    // A field not wholly within the bytes read stays absent rather than 0. For example, with a
    // PE32 Size of 0x40, a field starting at 0x40 is left empty.
    if (at + len > bytes.size()) continue;
    uint64_t v = 0;
    std::memcpy(&v, bytes.data() + at, len);  // little-endian, as the file
    lc.values[i] = v;
  }

  using F = LoadConfigField;
  // Every entry is at least 4 bytes, so file size / 4 entries is as many as distinct file bytes
  // could hold. The five tables spend this one budget together, so overlapping tables cannot
  // multiply the output.
  uint64_t budget = parser.Bytes().size() / 4;
  // An absent GuardFlags counts as 0, which gives the plain 4-byte stride.
  const uint32_t guardFlags = static_cast<uint32_t>(lc[F::GuardFlags].value_or(0));
  // For example, GuardFlags 0x10000500 gives 0x10000500 >> 28 = 1, so the stride is 5: an RVA and
  // one flag byte.
  const uint32_t stride = 4 + (guardFlags >> kStrideShift);
  // SafeSEH handler entries are always 4 bytes and exist only in PE32, so this table ignores the
  // GuardFlags stride.
  if (!lc.pe64) ReadTable(reader, lc[F::SEHandlerTable], lc[F::SEHandlerCount], 4, budget, lc.seHandlers);
  ReadTable(reader, lc[F::GuardCFFunctionTable], lc[F::GuardCFFunctionCount], stride, budget, lc.guardCFFunctions);
  ReadTable(reader, lc[F::GuardAddressTakenIatEntryTable], lc[F::GuardAddressTakenIatEntryCount], stride, budget,
            lc.guardAddressTakenIat);
  ReadTable(reader, lc[F::GuardLongJumpTargetTable], lc[F::GuardLongJumpTargetCount], stride, budget,
            lc.guardLongJumpTargets);
  ReadTable(reader, lc[F::GuardEHContinuationTable], lc[F::GuardEHContinuationCount], stride, budget,
            lc.guardEHContinuations);
  return lc;
}

std::vector<std::string> GuardFlagNames(uint32_t guardFlags) {
  static constexpr FlagName kGuardFlags[] = {
      {0x00000100, "IMAGE_GUARD_CF_INSTRUMENTED"},
      {0x00000200, "IMAGE_GUARD_CFW_INSTRUMENTED"},
      {0x00000400, "IMAGE_GUARD_CF_FUNCTION_TABLE_PRESENT"},
      {0x00000800, "IMAGE_GUARD_SECURITY_COOKIE_UNUSED"},
      {0x00001000, "IMAGE_GUARD_PROTECT_DELAYLOAD_IAT"},
      {0x00002000, "IMAGE_GUARD_DELAYLOAD_IAT_IN_ITS_OWN_SECTION"},
      {0x00004000, "IMAGE_GUARD_CF_EXPORT_SUPPRESSION_INFO_PRESENT"},
      {0x00008000, "IMAGE_GUARD_CF_ENABLE_EXPORT_SUPPRESSION"},
      {0x00010000, "IMAGE_GUARD_CF_LONGJUMP_TABLE_PRESENT"},
      {0x00020000, "IMAGE_GUARD_RF_INSTRUMENTED"},
      {0x00040000, "IMAGE_GUARD_RF_ENABLE"},
      {0x00080000, "IMAGE_GUARD_RF_STRICT"},
      {0x00100000, "IMAGE_GUARD_RETPOLINE_PRESENT"},
      {0x00400000, "IMAGE_GUARD_EH_CONTINUATION_TABLE_PRESENT"},
      {0x00800000, "IMAGE_GUARD_XFG_ENABLED"},
      {0x01000000, "IMAGE_GUARD_CASTGUARD_PRESENT"},
      {0x02000000, "IMAGE_GUARD_MEMCPY_PRESENT"},
  };
  // The mask drops the top 4 stride bits, so a stride never shows up as a flag.
  return FlagNames(kGuardFlags, guardFlags & 0x0FFFFFFFu);
}

const char* LoadConfigEndText(LoadConfig::End end) {
  static constexpr const char* kTexts[] = {"none", "complete", "past file"};
  // Each text array must match its End enum in order; the assert checks only the length against
  // the last value.
  static_assert(std::size(kTexts) == LoadConfig::kPastFile + 1);
  return EnumText(end, kTexts);
}

const char* GuardTableEndText(GuardTable::End end) {
  static constexpr const char* kTexts[] = {"none", "complete", "not placed", "past file"};
  static_assert(std::size(kTexts) == GuardTable::kPastFile + 1);
  return EnumText(end, kTexts);
}
