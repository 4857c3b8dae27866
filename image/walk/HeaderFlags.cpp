/*
 * Turns coded header values into their format names by scanning constant tables. FlagNames is the
 * shared engine: it walks a bit table in order, emits a name for each set bit, and then emits one
 * hexadecimal value for any set bits the table leaves unnamed. The file, DLL and section
 * characteristics texts pass it their tables; the section text also runs its own loop so the
 * alignment field can be named. Machine and subsystem codes are exact values rather than bits, so
 * they go through a linear lookup that yields null for a code the table lacks.
 */
#include "walk/HeaderFlags.h"

#include "format/HexText.h"

namespace {

// File header Characteristics bits. The loop in FlagNames emits names in this order, so the order
// here is the order of the output.
constexpr FlagName kFile[] = {
    {0x0001, "IMAGE_FILE_RELOCS_STRIPPED"},
    {0x0002, "IMAGE_FILE_EXECUTABLE_IMAGE"},
    {0x0004, "IMAGE_FILE_LINE_NUMS_STRIPPED"},
    {0x0008, "IMAGE_FILE_LOCAL_SYMS_STRIPPED"},
    {0x0010, "IMAGE_FILE_AGGRESSIVE_WS_TRIM"},
    {0x0020, "IMAGE_FILE_LARGE_ADDRESS_AWARE"},
    {0x0080, "IMAGE_FILE_BYTES_REVERSED_LO"},
    {0x0100, "IMAGE_FILE_32BIT_MACHINE"},
    {0x0200, "IMAGE_FILE_DEBUG_STRIPPED"},
    {0x0400, "IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP"},
    {0x0800, "IMAGE_FILE_NET_RUN_FROM_SWAP"},
    {0x1000, "IMAGE_FILE_SYSTEM"},
    {0x2000, "IMAGE_FILE_DLL"},
    {0x4000, "IMAGE_FILE_UP_SYSTEM_ONLY"},
    {0x8000, "IMAGE_FILE_BYTES_REVERSED_HI"},
};

// DllCharacteristics bits. Bits set in a value but absent here, such as 0x0001, reach the output
// only as the trailing hexadecimal remainder.
constexpr FlagName kDll[] = {
    {0x0020, "IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA"},
    {0x0040, "IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"},
    {0x0080, "IMAGE_DLLCHARACTERISTICS_FORCE_INTEGRITY"},
    {0x0100, "IMAGE_DLLCHARACTERISTICS_NX_COMPAT"},
    {0x0200, "IMAGE_DLLCHARACTERISTICS_NO_ISOLATION"},
    {0x0400, "IMAGE_DLLCHARACTERISTICS_NO_SEH"},
    {0x0800, "IMAGE_DLLCHARACTERISTICS_NO_BIND"},
    {0x1000, "IMAGE_DLLCHARACTERISTICS_APPCONTAINER"},
    {0x2000, "IMAGE_DLLCHARACTERISTICS_WDM_DRIVER"},
    {0x4000, "IMAGE_DLLCHARACTERISTICS_GUARD_CF"},
    {0x8000, "IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE"},
};

// Section bits in ascending order. SectionCharacteristicsText depends on that order: it slots the
// alignment name in before the first bit above 0x00F00000.
constexpr FlagName kSection[] = {
    {0x00000008, "IMAGE_SCN_TYPE_NO_PAD"},
    {0x00000020, "IMAGE_SCN_CNT_CODE"},
    {0x00000040, "IMAGE_SCN_CNT_INITIALIZED_DATA"},
    {0x00000080, "IMAGE_SCN_CNT_UNINITIALIZED_DATA"},
    {0x00000100, "IMAGE_SCN_LNK_OTHER"},
    {0x00000200, "IMAGE_SCN_LNK_INFO"},
    {0x00000800, "IMAGE_SCN_LNK_REMOVE"},
    {0x00001000, "IMAGE_SCN_LNK_COMDAT"},
    {0x00004000, "IMAGE_SCN_NO_DEFER_SPEC_EXC"},
    {0x00008000, "IMAGE_SCN_GPREL"},
    {0x00020000, "IMAGE_SCN_MEM_PURGEABLE"},
    {0x00040000, "IMAGE_SCN_MEM_LOCKED"},
    {0x00080000, "IMAGE_SCN_MEM_PRELOAD"},
    {0x01000000, "IMAGE_SCN_LNK_NRELOC_OVFL"},
    {0x02000000, "IMAGE_SCN_MEM_DISCARDABLE"},
    {0x04000000, "IMAGE_SCN_MEM_NOT_CACHED"},
    {0x08000000, "IMAGE_SCN_MEM_NOT_PAGED"},
    {0x10000000, "IMAGE_SCN_MEM_SHARED"},
    {0x20000000, "IMAGE_SCN_MEM_EXECUTE"},
    {0x40000000, "IMAGE_SCN_MEM_READ"},
    {0x80000000, "IMAGE_SCN_MEM_WRITE"},
};

// Pairs an exact code with its name, for fields that hold one value rather than a set of bits.
struct CodeName {
  uint16_t code;
  const char* name;
};

// Machine codes, looked up by exact match. A code not listed makes MachineName return null.
constexpr CodeName kMachines[] = {
    {0x0000, "IMAGE_FILE_MACHINE_UNKNOWN"},   {0x014C, "IMAGE_FILE_MACHINE_I386"},
    {0x0162, "IMAGE_FILE_MACHINE_R3000"},     {0x0166, "IMAGE_FILE_MACHINE_R4000"},
    {0x0168, "IMAGE_FILE_MACHINE_R10000"},    {0x0169, "IMAGE_FILE_MACHINE_WCEMIPSV2"},
    {0x0184, "IMAGE_FILE_MACHINE_ALPHA"},     {0x01A2, "IMAGE_FILE_MACHINE_SH3"},
    {0x01A3, "IMAGE_FILE_MACHINE_SH3DSP"},    {0x01A6, "IMAGE_FILE_MACHINE_SH4"},
    {0x01A8, "IMAGE_FILE_MACHINE_SH5"},       {0x01C0, "IMAGE_FILE_MACHINE_ARM"},
    {0x01C2, "IMAGE_FILE_MACHINE_THUMB"},     {0x01C4, "IMAGE_FILE_MACHINE_ARMNT"},
    {0x01D3, "IMAGE_FILE_MACHINE_AM33"},      {0x01F0, "IMAGE_FILE_MACHINE_POWERPC"},
    {0x01F1, "IMAGE_FILE_MACHINE_POWERPCFP"}, {0x0200, "IMAGE_FILE_MACHINE_IA64"},
    {0x0266, "IMAGE_FILE_MACHINE_MIPS16"},    {0x0284, "IMAGE_FILE_MACHINE_ALPHA64"},
    {0x0366, "IMAGE_FILE_MACHINE_MIPSFPU"},   {0x0466, "IMAGE_FILE_MACHINE_MIPSFPU16"},
    {0x0520, "IMAGE_FILE_MACHINE_TRICORE"},   {0x0CEF, "IMAGE_FILE_MACHINE_CEF"},
    {0x0EBC, "IMAGE_FILE_MACHINE_EBC"},       {0x3A64, "IMAGE_FILE_MACHINE_CHPE_X86"},
    {0x5032, "IMAGE_FILE_MACHINE_RISCV32"},   {0x5064, "IMAGE_FILE_MACHINE_RISCV64"},
    {0x5128, "IMAGE_FILE_MACHINE_RISCV128"},  {0x6232, "IMAGE_FILE_MACHINE_LOONGARCH32"},
    {0x6264, "IMAGE_FILE_MACHINE_LOONGARCH64"}, {0x8664, "IMAGE_FILE_MACHINE_AMD64"},
    {0x9041, "IMAGE_FILE_MACHINE_M32R"},      {0xA641, "IMAGE_FILE_MACHINE_ARM64EC"},
    {0xA64E, "IMAGE_FILE_MACHINE_ARM64X"},    {0xAA64, "IMAGE_FILE_MACHINE_ARM64"},
    {0xC0EE, "IMAGE_FILE_MACHINE_CEE"},
};

// Subsystem codes. Gaps such as 4, 6 and 15 are not listed and give null.
constexpr CodeName kSubsystems[] = {
    {0, "IMAGE_SUBSYSTEM_UNKNOWN"},
    {1, "IMAGE_SUBSYSTEM_NATIVE"},
    {2, "IMAGE_SUBSYSTEM_WINDOWS_GUI"},
    {3, "IMAGE_SUBSYSTEM_WINDOWS_CUI"},
    {5, "IMAGE_SUBSYSTEM_OS2_CUI"},
    {7, "IMAGE_SUBSYSTEM_POSIX_CUI"},
    {8, "IMAGE_SUBSYSTEM_NATIVE_WINDOWS"},
    {9, "IMAGE_SUBSYSTEM_WINDOWS_CE_GUI"},
    {10, "IMAGE_SUBSYSTEM_EFI_APPLICATION"},
    {11, "IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER"},
    {12, "IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER"},
    {13, "IMAGE_SUBSYSTEM_EFI_ROM"},
    {14, "IMAGE_SUBSYSTEM_XBOX"},
    {16, "IMAGE_SUBSYSTEM_WINDOWS_BOOT_APPLICATION"},
    {17, "IMAGE_SUBSYSTEM_XBOX_CODE_CATALOG"},
};

// Linear scan that returns the first entry whose code equals the value, or nullptr when none does.
const char* Find(std::span<const CodeName> table, uint16_t code) {
  for (const CodeName& c : table)
    if (c.code == code) return c.name;
  return nullptr;
}

}  // namespace

std::vector<std::string> FlagNames(std::span<const FlagName> table, uint32_t value) {
  std::vector<std::string> out;
  // Collects the union of every bit the table names, whether set in the value or not, so the
  // leftover test catches only bits the table never names.
  uint32_t named = 0;
  for (const FlagName& f : table) {
    named |= f.bit;
    if (value & f.bit) out.emplace_back(f.name);
  }
  // All unnamed bits go out together as one value. With kDll and 0x8141, the output is
  // DYNAMIC_BASE, NX_COMPAT, TERMINAL_SERVER_AWARE, then the hex text of 0x0001.
  if (value & ~named) out.push_back(hex::Prefixed(value & ~named));
  return out;
}

const char* MachineName(uint16_t machine) { return Find(kMachines, machine); }
const char* SubsystemName(uint16_t subsystem) { return Find(kSubsystems, subsystem); }

std::vector<std::string> FileCharacteristicsText(uint16_t characteristics) { return FlagNames(kFile, characteristics); }
std::vector<std::string> DllCharacteristicsText(uint16_t characteristics) { return FlagNames(kDll, characteristics); }

std::vector<std::string> SectionCharacteristicsText(uint32_t characteristics) {
  // Bits 20-23 hold a 4-bit alignment code rather than separate flags.
  constexpr uint32_t kAlignMask = 0x00F00000;
  const uint32_t align = (characteristics & kAlignMask) >> 20;
  std::vector<std::string> out;
  // Starts with the alignment mask so those four bits never leak into the trailing hexadecimal
  // remainder.
  uint32_t named = kAlignMask;
  bool alignDone = align == 0;
  for (const FlagName& f : kSection) {
    // Emits the alignment once, just before the first table bit above the field, which keeps the
    // output in ascending bit order. Code 5 gives 1u << 4 = 16, so IMAGE_SCN_ALIGN_16BYTES. Code
    // 15 goes out as the masked field in hex, 0x00F00000.
    if (!alignDone && f.bit > kAlignMask) {
      // 1 to 14 name 1 to 8192 bytes; 15 is not defined and stays a number.
      out.push_back(align <= 14 ? "IMAGE_SCN_ALIGN_" + std::to_string(1u << (align - 1)) + "BYTES"
                                : hex::Prefixed(characteristics & kAlignMask));
      alignDone = true;
    }
    named |= f.bit;
    if (characteristics & f.bit) out.emplace_back(f.name);
  }
  // Any bits outside the table and the alignment field go out as one trailing hexadecimal value.
  if (characteristics & ~named) out.push_back(hex::Prefixed(characteristics & ~named));
  return out;
}
