// The names of the tools behind the Rich header's product ids, as the
// linker's own tables call them, indexed by id (0x000 to 0x10E). Later
// toolsets (Visual Studio 2017 and after) reuse the 14.00 ids with higher
// build numbers.
#include <iterator>

#include "walk/RichHeader.h"

namespace {
constexpr const char* kProducts[] = {
    "Unknown", "Import0", "Linker510", "Cvtomf510",  // 0x000
    "Linker600", "Cvtomf600", "Cvtres500", "Utc11_Basic",  // 0x004
    "Utc11_C", "Utc12_Basic", "Utc12_C", "Utc12_CPP",  // 0x008
    "AliasObj60", "VisualBasic60", "Masm613", "Masm710",  // 0x00C
    "Linker511", "Cvtomf511", "Masm614", "Linker512",  // 0x010
    "Cvtomf512", "Utc12_C_Std", "Utc12_CPP_Std", "Utc12_C_Book",  // 0x014
    "Utc12_CPP_Book", "Implib700", "Cvtomf700", "Utc13_Basic",  // 0x018
    "Utc13_C", "Utc13_CPP", "Linker610", "Cvtomf610",  // 0x01C
    "Linker601", "Cvtomf601", "Utc12_1_Basic", "Utc12_1_C",  // 0x020
    "Utc12_1_CPP", "Linker620", "Cvtomf620", "AliasObj70",  // 0x024
    "Linker621", "Cvtomf621", "Masm615", "Utc13_LTCG_C",  // 0x028
    "Utc13_LTCG_CPP", "Masm620", "ILAsm100", "Utc12_2_Basic",  // 0x02C
    "Utc12_2_C", "Utc12_2_CPP", "Utc12_2_C_Std", "Utc12_2_CPP_Std",  // 0x030
    "Utc12_2_C_Book", "Utc12_2_CPP_Book", "Implib622", "Cvtomf622",  // 0x034
    "Cvtres501", "Utc13_C_Std", "Utc13_CPP_Std", "Cvtpgd1300",  // 0x038
    "Linker622", "Linker700", "Export622", "Export700",  // 0x03C
    "Masm700", "Utc13_POGO_I_C", "Utc13_POGO_I_CPP", "Utc13_POGO_O_C",  // 0x040
    "Utc13_POGO_O_CPP", "Cvtres700", "Cvtres710p", "Linker710p",  // 0x044
    "Cvtomf710p", "Export710p", "Implib710p", "Masm710p",  // 0x048
    "Utc1310p_C", "Utc1310p_CPP", "Utc1310p_C_Std", "Utc1310p_CPP_Std",  // 0x04C
    "Utc1310p_LTCG_C", "Utc1310p_LTCG_CPP", "Utc1310p_POGO_I_C", "Utc1310p_POGO_I_CPP",  // 0x050
    "Utc1310p_POGO_O_C", "Utc1310p_POGO_O_CPP", "Linker624", "Cvtomf624",  // 0x054
    "Export624", "Implib624", "Linker710", "Cvtomf710",  // 0x058
    "Export710", "Implib710", "Cvtres710", "Utc1310_C",  // 0x05C
    "Utc1310_CPP", "Utc1310_C_Std", "Utc1310_CPP_Std", "Utc1310_LTCG_C",  // 0x060
    "Utc1310_LTCG_CPP", "Utc1310_POGO_I_C", "Utc1310_POGO_I_CPP", "Utc1310_POGO_O_C",  // 0x064
    "Utc1310_POGO_O_CPP", "AliasObj710", "AliasObj710p", "Cvtpgd1310",  // 0x068
    "Cvtpgd1310p", "Utc1400_C", "Utc1400_CPP", "Utc1400_C_Std",  // 0x06C
    "Utc1400_CPP_Std", "Utc1400_LTCG_C", "Utc1400_LTCG_CPP", "Utc1400_POGO_I_C",  // 0x070
    "Utc1400_POGO_I_CPP", "Utc1400_POGO_O_C", "Utc1400_POGO_O_CPP", "Cvtpgd1400",  // 0x074
    "Linker800", "Cvtomf800", "Export800", "Implib800",  // 0x078
    "Cvtres800", "Masm800", "AliasObj800", "PhoenixPrerelease",  // 0x07C
    "Utc1400_CVTCIL_C", "Utc1400_CVTCIL_CPP", "Utc1400_LTCG_MSIL", "Utc1500_C",  // 0x080
    "Utc1500_CPP", "Utc1500_C_Std", "Utc1500_CPP_Std", "Utc1500_CVTCIL_C",  // 0x084
    "Utc1500_CVTCIL_CPP", "Utc1500_LTCG_C", "Utc1500_LTCG_CPP", "Utc1500_LTCG_MSIL",  // 0x088
    "Utc1500_POGO_I_C", "Utc1500_POGO_I_CPP", "Utc1500_POGO_O_C", "Utc1500_POGO_O_CPP",  // 0x08C
    "Cvtpgd1500", "Linker900", "Export900", "Implib900",  // 0x090
    "Cvtres900", "Masm900", "AliasObj900", "Resource",  // 0x094
    "AliasObj1000", "Cvtpgd1600", "Cvtres1000", "Export1000",  // 0x098
    "Implib1000", "Linker1000", "Masm1000", "Phx1600_C",  // 0x09C
    "Phx1600_CPP", "Phx1600_CVTCIL_C", "Phx1600_CVTCIL_CPP", "Phx1600_LTCG_C",  // 0x0A0
    "Phx1600_LTCG_CPP", "Phx1600_LTCG_MSIL", "Phx1600_POGO_I_C", "Phx1600_POGO_I_CPP",  // 0x0A4
    "Phx1600_POGO_O_C", "Phx1600_POGO_O_CPP", "Utc1600_C", "Utc1600_CPP",  // 0x0A8
    "Utc1600_CVTCIL_C", "Utc1600_CVTCIL_CPP", "Utc1600_LTCG_C", "Utc1600_LTCG_CPP",  // 0x0AC
    "Utc1600_LTCG_MSIL", "Utc1600_POGO_I_C", "Utc1600_POGO_I_CPP", "Utc1600_POGO_O_C",  // 0x0B0
    "Utc1600_POGO_O_CPP", "AliasObj1010", "Cvtpgd1610", "Cvtres1010",  // 0x0B4
    "Export1010", "Implib1010", "Linker1010", "Masm1010",  // 0x0B8
    "Utc1610_C", "Utc1610_CPP", "Utc1610_CVTCIL_C", "Utc1610_CVTCIL_CPP",  // 0x0BC
    "Utc1610_LTCG_C", "Utc1610_LTCG_CPP", "Utc1610_LTCG_MSIL", "Utc1610_POGO_I_C",  // 0x0C0
    "Utc1610_POGO_I_CPP", "Utc1610_POGO_O_C", "Utc1610_POGO_O_CPP", "AliasObj1100",  // 0x0C4
    "Cvtpgd1700", "Cvtres1100", "Export1100", "Implib1100",  // 0x0C8
    "Linker1100", "Masm1100", "Utc1700_C", "Utc1700_CPP",  // 0x0CC
    "Utc1700_CVTCIL_C", "Utc1700_CVTCIL_CPP", "Utc1700_LTCG_C", "Utc1700_LTCG_CPP",  // 0x0D0
    "Utc1700_LTCG_MSIL", "Utc1700_POGO_I_C", "Utc1700_POGO_I_CPP", "Utc1700_POGO_O_C",  // 0x0D4
    "Utc1700_POGO_O_CPP", "AliasObj1200", "Cvtpgd1800", "Cvtres1200",  // 0x0D8
    "Export1200", "Implib1200", "Linker1200", "Masm1200",  // 0x0DC
    "Utc1800_C", "Utc1800_CPP", "Utc1800_CVTCIL_C", "Utc1800_CVTCIL_CPP",  // 0x0E0
    "Utc1800_LTCG_C", "Utc1800_LTCG_CPP", "Utc1800_LTCG_MSIL", "Utc1800_POGO_I_C",  // 0x0E4
    "Utc1800_POGO_I_CPP", "Utc1800_POGO_O_C", "Utc1800_POGO_O_CPP", "AliasObj1210",  // 0x0E8
    "Cvtpgd1810", "Cvtres1210", "Export1210", "Implib1210",  // 0x0EC
    "Linker1210", "Masm1210", "Utc1810_C", "Utc1810_CPP",  // 0x0F0
    "Utc1810_CVTCIL_C", "Utc1810_CVTCIL_CPP", "Utc1810_LTCG_C", "Utc1810_LTCG_CPP",  // 0x0F4
    "Utc1810_LTCG_MSIL", "Utc1810_POGO_I_C", "Utc1810_POGO_I_CPP", "Utc1810_POGO_O_C",  // 0x0F8
    "Utc1810_POGO_O_CPP", "AliasObj1400", "Cvtpgd1900", "Cvtres1400",  // 0x0FC
    "Export1400", "Implib1400", "Linker1400", "Masm1400",  // 0x100
    "Utc1900_C", "Utc1900_CPP", "Utc1900_CVTCIL_C", "Utc1900_CVTCIL_CPP",  // 0x104
    "Utc1900_LTCG_C", "Utc1900_LTCG_CPP", "Utc1900_LTCG_MSIL", "Utc1900_POGO_I_C",  // 0x108
    "Utc1900_POGO_I_CPP", "Utc1900_POGO_O_C", "Utc1900_POGO_O_CPP",  // 0x10C
};
static_assert(std::size(kProducts) == 0x10F);
}  // namespace

const char* RichProductName(uint16_t productId) {
  return productId < std::size(kProducts) ? kProducts[productId] : nullptr;
}
