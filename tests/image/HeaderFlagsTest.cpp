// The names of the header fields' coded values.
#include <gtest/gtest.h>

#include "walk/HeaderFlags.h"

using Names = std::vector<std::string>;

// Named bits come out lowest first. 0x2102 splits into 0x0002, 0x0100 and 0x2000 in that order,
// and a bit without a name is written as its own hex value.
TEST(HeaderFlags, FlagFieldsByName) {
  EXPECT_EQ(FileCharacteristicsText(0x2102),
            (Names{"IMAGE_FILE_EXECUTABLE_IMAGE", "IMAGE_FILE_32BIT_MACHINE", "IMAGE_FILE_DLL"}));
  EXPECT_EQ(FileCharacteristicsText(0x0040), (Names{"0x00000040"}));  // a bit without a name keeps its value
  EXPECT_EQ(DllCharacteristicsText(0x8160),
            (Names{"IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA", "IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE",
                   "IMAGE_DLLCHARACTERISTICS_NX_COMPAT", "IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE"}));
  EXPECT_EQ(DllCharacteristicsText(0), Names{});
  EXPECT_EQ(SectionCharacteristicsText(0x60000020),
            (Names{"IMAGE_SCN_CNT_CODE", "IMAGE_SCN_MEM_EXECUTE", "IMAGE_SCN_MEM_READ"}));
  EXPECT_EQ(SectionCharacteristicsText(0xC0300040),
            (Names{"IMAGE_SCN_CNT_INITIALIZED_DATA", "IMAGE_SCN_ALIGN_4BYTES", "IMAGE_SCN_MEM_READ",
                   "IMAGE_SCN_MEM_WRITE"}));
  // The section alignment is a four-bit value in bits 20 to 23, not a flag. 0x00E00000 names one
  // alignment, and a value with no name keeps all four bits together as 0x00F00000.
  EXPECT_EQ(SectionCharacteristicsText(0x00E00000), (Names{"IMAGE_SCN_ALIGN_8192BYTES"}));
  EXPECT_EQ(SectionCharacteristicsText(0x00F00001), (Names{"0x00F00000", "0x00000001"}));
}

// Codes without a name give nullptr rather than a string, so callers must check before using the
// result.
TEST(HeaderFlags, CodedValuesByName) {
  EXPECT_STREQ(MachineName(0x014C), "IMAGE_FILE_MACHINE_I386");
  EXPECT_STREQ(MachineName(0x8664), "IMAGE_FILE_MACHINE_AMD64");
  EXPECT_STREQ(MachineName(0xAA64), "IMAGE_FILE_MACHINE_ARM64");
  EXPECT_EQ(MachineName(0x1234), nullptr);
  EXPECT_STREQ(SubsystemName(2), "IMAGE_SUBSYSTEM_WINDOWS_GUI");
  EXPECT_STREQ(SubsystemName(10), "IMAGE_SUBSYSTEM_EFI_APPLICATION");
  EXPECT_EQ(SubsystemName(4), nullptr);
}
