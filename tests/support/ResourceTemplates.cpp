/*
 * Builds resource template bytes for tests with TemplateBytes, a chained writer whose methods
 * append to one byte vector and return the writer, which the free functions use to produce one
 * finished template each. Values are little-endian and strings UTF-16 units. Align4 pads relative
 * to the vector's first byte, so each template is built in a single writer from its start. The
 * message table is patched after building, because one block's offset is known only once the
 * entries before it exist.
 */
#include "ResourceTemplates.h"

TemplateBytes& TemplateBytes::U8(uint8_t v) {
  m_bytes.push_back(v);
  return *this;
}
// Low byte first: U16(0x1234) appends 34 12, and U32 is two such halves, so U32(0x12345678) gives
// 78 56 34 12.
TemplateBytes& TemplateBytes::U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
TemplateBytes& TemplateBytes::U32(uint32_t v) {
  return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16));
}
TemplateBytes& TemplateBytes::Units(const std::u16string& s) {
  for (const char16_t c : s) U16(c);
  return *this;
}
TemplateBytes& TemplateBytes::Sz(const std::u16string& s) { return Units(s).U16(0); }
TemplateBytes& TemplateBytes::Ordinal(uint16_t v) { return U16(0xFFFF).U16(v); }
// Appends zero bytes until the size is a multiple of 4; an aligned size gets nothing.
TemplateBytes& TemplateBytes::Align4() {
  while (m_bytes.size() % 4) m_bytes.push_back(0);
  return *this;
}
TemplateBytes& TemplateBytes::Raw(const std::string& bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

// Always writes exactly 16 entries: strings past the sixteenth are dropped and missing ones become
// a zero length with no units. For {u"Hi"} that is 02 00, 'H' 00, 'i' 00, then fifteen 00 00
// pairs, 36 bytes.
std::vector<uint8_t> StringBlockBytes(const std::vector<std::u16string>& strings) {
  TemplateBytes t;
  for (size_t i = 0; i < 16; ++i) {
    const std::u16string s = i < strings.size() ? strings[i] : u"";
    t.U16(static_cast<uint16_t>(s.size())).Units(s);
  }
  return t.Bytes();
}

std::vector<uint8_t> SampleMenu() {
  TemplateBytes t;
  t.U16(0).U16(0);
  // The popup entry has flags and text but no id; plain items carry an id between the two.
  t.U16(0x10).Sz(u"&File");
  t.U16(0).U16(100).Sz(u"&Open...\tCtrl+O");
  t.U16(0).U16(0).Sz(u"");
  t.U16(0x80 | 0x01).U16(101).Sz(u"E&xit");
  t.U16(0x80).U16(102).Sz(u"&Help");
  return t.Bytes();
}

std::vector<uint8_t> SampleMenuEx() {
  TemplateBytes t;
  t.U16(1).U16(4).U32(0);
  t.U32(0).U32(0).U32(200).U16(0x81).Sz(u"&Edit").Align4().U32(0);
  t.U32(0).U32(0).U32(201).U16(0).Sz(u"&Copy").Align4();
  t.U32(0x800).U32(0).U32(0).U16(0).Sz(u"").Align4();
  t.U32(0).U32(0).U32(202).U16(0x81).Sz(u"&More").Align4().U32(7);
  t.U32(0).U32(8).U32(203).U16(0x80).Sz(u"&Deep").Align4();
  return t.Bytes();
}

namespace {

// Negative coordinates are stored as 16-bit two's complement, so -5 becomes FFFB.
void Control(TemplateBytes& t, uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy, uint16_t id) {
  t.Align4().U32(style).U32(0).U16(static_cast<uint16_t>(x)).U16(static_cast<uint16_t>(y));
  t.U16(static_cast<uint16_t>(cx)).U16(static_cast<uint16_t>(cy)).U16(id);
}

}  // namespace

std::vector<uint8_t> SampleDialog() {
  TemplateBytes t;
  t.U32(0x80C800C0).U32(0).U16(4).U16(10).U16(20).U16(200).U16(100);
  t.Sz(u"").Sz(u"").Sz(u"Plain").U16(8).Sz(u"MS Shell Dlg");
  Control(t, 0x50010001, 10, 70, 50, 14, 1);
  t.Ordinal(0x80).Sz(u"OK").U16(0);
  Control(t, 0x50810080, 10, 10, 100, 12, 1001);
  t.Ordinal(0x81).Sz(u"").U16(0);
  Control(t, 0x50020000, 10, 30, 60, 8, 1002);
  t.Ordinal(0x82).Sz(u"Label").U16(0);
  Control(t, 0x50000000, -5, 0, 10, 10, 1006);
  t.Sz(u"SysListView32").Sz(u"").U16(0);
  return t.Bytes();
}

std::vector<uint8_t> SampleDialogEx() {
  TemplateBytes t;
  t.U16(1).U16(0xFFFF).U32(0).U32(0).U32(0x80C800C8).U16(2).U16(0).U16(0).U16(180).U16(60);
  t.Sz(u"").Sz(u"").Sz(u"Extended").U16(9).U16(700).U8(1).U8(1).Sz(u"Segoe UI");
  t.Align4().U32(0).U32(0).U32(0x50010000).U16(5).U16(40).U16(50).U16(14).U32(2);
  t.Ordinal(0x80).Sz(u"Cancel").U16(0);
  t.Align4().U32(0).U32(0).U32(0x50000003).U16(5).U16(5).U16(20).U16(20).U32(1010);
  t.Ordinal(0x82).Ordinal(3).U16(4).U32(0xDEADBEEF);
  return t.Bytes();
}

std::vector<uint8_t> SampleAccelerators() {
  TemplateBytes t;
  t.U16(0x09).U16('O').U16(100).U16(0);
  t.U16(0x1D).U16(0x74).U16(300).U16(0);
  t.U16(0x00).U16('a').U16(302).U16(0);
  t.U16(0x81).U16(0x22).U16(303).U16(0);
  return t.Bytes();
}

std::vector<uint8_t> SampleMessageTable() {
  TemplateBytes t;
  t.U32(2);
  // Two 12-byte block records follow the 4-byte count, so the first block's entries begin at 4 +
  // 24 = 28.
  t.U32(1).U32(2).U32(28);
  t.U32(0x40000010).U32(0x40000010).U32(0);  // its offset is set below
  const std::u16string hello = u"Hello, %1.\r\n";
  const std::u16string bye = u"Bye.\r\n";
  // The entry length counts the 4-byte header, the text and its NUL unit: 12 units give 4 + 24 + 2
  // = 30, and "Bye.\r\n" gives 18.
  t.U16(static_cast<uint16_t>(4 + hello.size() * 2 + 2)).U16(1).Sz(hello);
  t.U16(static_cast<uint16_t>(4 + bye.size() * 2 + 2)).U16(1).Sz(bye);
  std::vector<uint8_t> b = t.Bytes();
  const uint32_t ansiAt = static_cast<uint32_t>(b.size());
  // Byte 24 is the second record's offset field (4 + 12 + 8). The Unicode entries end at 28 + 30 +
  // 18 = 76, and only the low two bytes are written, the upper two staying zero.
  b[24] = static_cast<uint8_t>(ansiAt);
  b[25] = static_cast<uint8_t>(ansiAt >> 8);
  const std::string ansi = std::string("Ansi text\r\n") + '\0';
  // A one-byte length, 4 + 12 = 16, then a zero high byte and two zero flag bytes, which mark the
  // entry as not Unicode.
  b.push_back(static_cast<uint8_t>(4 + ansi.size()));
  b.push_back(0);
  b.push_back(0);
  b.push_back(0);
  b.insert(b.end(), ansi.begin(), ansi.end());
  return b;
}
