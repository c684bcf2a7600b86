// The byte layouts of resource data: round trips, what the encoders refuse,
// and malformed bytes that the decoders must refuse without reading past the end.
#include <platform/resource_templates.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace trsm::platform;

// Built from a string_view, so a plain literal passed here ends at its first zero byte.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Fills every field, several at the edges of their ranges. y is 32767 and cy is −32768, the
// caption has bytes above 0x7F, and the controls have multi-line text, empty text and id 0xFFFF. A
// round trip must therefore keep signs and exact bytes.
DialogTemplate FullDialog() {
  DialogTemplate dialog;
  dialog.style = 0x80C800C0;
  dialog.ex_style = 0x00000008;
  dialog.x = -10;
  dialog.y = 32767;
  dialog.cx = 200;
  dialog.cy = -32768;
  dialog.caption = "Status \xE9t\xE9";
  dialog.class_name = "ProbeDialog";
  dialog.font_point_size = 8;
  dialog.font_face = "Sans";
  dialog.controls = {
      {187, "Static", "Line one\nline two", 0x50000000, 0, 7, 7, 150, 40},
      {0xFFFF, "Button", "", 0x50010001, 0x4, -1, 0, 50, 14},
      {1234, "SysTabControl32", "tabs", 0, 0x200, 0, 0, 0, 0},
  };
  return dialog;
}

// kind is left at the default, which is the command kind, since only Popup and Separator set kind.
MenuItem Command(WORD id, std::string text) {
  MenuItem item;
  item.id = id;
  item.text = std::move(text);
  return item;
}

MenuItem Popup(std::string text, std::vector<MenuItem> children) {
  MenuItem item;
  item.kind = MenuItemKind::kPopup;
  item.text = std::move(text);
  item.children = std::move(children);
  return item;
}

MenuItem Separator() {
  MenuItem item;
  item.kind = MenuItemKind::kSeparator;
  return item;
}

// Takes a pointer to one of MenuItem's bool members, so any state flag can be set inside an
// expression, as in With(item, &MenuItem::checked).
MenuItem With(MenuItem item, bool MenuItem::*state) {
  item.*state = true;
  return item;
}

// items[0] is a popup holding a checked command, a separator at children[1] and a grayed popup
// with a disabled child. items[1] is a default command with id 0xFFFF and empty text. The encoder
// cases below spoil these exact positions.
MenuTemplate FullMenu() {
  MenuItem more = With(Popup("More", {With(Command(1, "Deep"), &MenuItem::disabled)}), &MenuItem::grayed);
  MenuItem file = Popup("&File", {With(Command(1210, "&Printing"), &MenuItem::checked), Separator(), more});
  return MenuTemplate{{file, With(Command(0xFFFF, ""), &MenuItem::is_default)}};
}

// A chain of popups `depth` levels deep (the top level counts as 1).
MenuTemplate NestedMenu(int depth) {
  // For example, depth 3 wraps the leaf command in two popups.
  MenuItem item = Command(7, "leaf");
  for (int level = 1; level < depth; ++level) item = Popup("level", {item});
  return MenuTemplate{{item}};
}

// Every proper prefix of a valid encoding is malformed.
template <class Decode>
void ExpectEveryTruncationRefused(const std::vector<uint8_t>& bytes, Decode decode) {
  // Lengths 0 to size − 1 cover every strict prefix, the empty input included. The full length is
  // left to the round-trip tests.
  for (size_t length = 0; length < bytes.size(); ++length) {
    // Copying the prefix into its own vector gives the decoder a buffer whose size is exactly the
    // prefix.
    std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_FALSE(decode(prefix.data(), prefix.size())) << "prefix of " << length << " bytes";
  }
}

TEST(DialogTemplateCodec, RoundTrips) {
  DialogTemplate empty;
  DialogTemplate long_caption;
  // 65535 is the longest caption; the encoder test below shows that 65536 is refused.
  long_caption.caption = std::string(65535, 'x');
  // The default-constructed dialog covers empty strings and no controls.
  for (const DialogTemplate& dialog : {empty, FullDialog(), long_caption}) {
    auto bytes = EncodeDialogTemplate(dialog);
    ASSERT_TRUE(bytes);
    auto decoded = DecodeDialogTemplate(bytes->data(), bytes->size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, dialog);
  }
}

TEST(DialogTemplateCodec, EncoderRefusesWhatCannotBeStored) {
  struct Case {
    const char* what;
    void (*spoil)(DialogTemplate&);
  };
  // Each case spoils one field of an otherwise valid FullDialog, so a refusal can come only from
  // that field. In "font size without face" the face is cleared while the size stays 8, and in
  // "font face without size" the reverse happens.
  const Case cases[] = {
      {"caption too long", [](DialogTemplate& d) { d.caption = std::string(65536, 'x'); }},
      {"zero byte in a text", [](DialogTemplate& d) { d.controls[0].text = std::string("a\0b", 3); }},
      {"control without class", [](DialogTemplate& d) { d.controls[1].class_name.clear(); }},
      {"font size without face", [](DialogTemplate& d) { d.font_face.clear(); }},
      {"font face without size", [](DialogTemplate& d) { d.font_point_size = 0; }},
  };
  for (const Case& c : cases) {
    DialogTemplate dialog = FullDialog();
    c.spoil(dialog);
    EXPECT_FALSE(EncodeDialogTemplate(dialog)) << c.what;
  }
}

TEST(DialogTemplateCodec, DecoderRefusesMalformedBytes) {
  const std::vector<uint8_t> valid = *EncodeDialogTemplate(FullDialog());
  ExpectEveryTruncationRefused(valid, [](const void* data, size_t size) {
    return DecodeDialogTemplate(data, size).has_value();
  });

  // Offsets into the encoding of a dialog with no caption, no class, no font
  // and one control: magic 0, frame 4, caption 20, class 22, font size 24,
  // face 26, control count 28, control 30 (id 30, frame 32, class 48).
  DialogTemplate one;
  // With the offsets above, the control's class length is at 48 and the six characters of "Button"
  // follow at 50 to 55.
  one.controls = {{5, "Button", "OK", 0, 0, 1, 2, 3, 4}};
  const std::vector<uint8_t> base = *EncodeDialogTemplate(one);
  // The unspoilt base must decode, so each refusal below comes from its own spoil alone.
  ASSERT_TRUE(DecodeDialogTemplate(base.data(), base.size()));
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>&);
  };
  // Multi-byte fields are little-endian. Setting byte 28 raises the control count from one to two.
  // Bytes 20 and 21 make the caption length 0xFFFF, far beyond what remains. Byte 50 is the first
  // character of "Button". Byte 24 gives a font size of 8 while the face length stays zero.
  const Case cases[] = {
      {"wrong magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
      {"trailing byte", [](std::vector<uint8_t>& b) { b.push_back(0); }},
      {"more controls than present", [](std::vector<uint8_t>& b) { b[28] = 2; }},
      {"caption length past the end", [](std::vector<uint8_t>& b) { b[20] = 0xFF; b[21] = 0xFF; }},
      {"zero byte in class name", [](std::vector<uint8_t>& b) { b[50] = 0; }},
      {"empty control class", [](std::vector<uint8_t>& b) {
         b.erase(b.begin() + 50, b.begin() + 56);  // "Button"
         // With the characters removed and the length byte set to 0, the class is empty but
         // everything after it still lines up. Only the empty class is wrong.
         b[48] = 0;
       }},
      {"font size without face", [](std::vector<uint8_t>& b) { b[24] = 8; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = base;
    c.spoil(bytes);
    EXPECT_FALSE(DecodeDialogTemplate(bytes.data(), bytes.size())) << c.what;
  }
  // A null pointer with a nonzero size must be refused, not read.
  EXPECT_FALSE(DecodeDialogTemplate(nullptr, 100));
}

TEST(MenuTemplateCodec, RoundTrips) {
  // NestedMenu(kMaxMenuDepth) is the deepest menu the encoder accepts; one level more is refused
  // below.
  for (const MenuTemplate& menu : {MenuTemplate{}, FullMenu(), NestedMenu(kMaxMenuDepth)}) {
    auto bytes = EncodeMenuTemplate(menu);
    ASSERT_TRUE(bytes);
    auto decoded = DecodeMenuTemplate(bytes->data(), bytes->size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, menu);
  }
}

TEST(MenuTemplateCodec, EncoderRefusesInconsistentItems) {
  struct Case {
    const char* what;
    void (*spoil)(MenuTemplate&);
  };
  // Each case spoils FullMenu. items[0].children[1] is its separator, items[0] the top popup and
  // items[1] the default command. Only the depth case replaces the whole menu.
  const Case cases[] = {
      {"separator with text", [](MenuTemplate& m) { m.items[0].children[1].text = "x"; }},
      {"separator with id", [](MenuTemplate& m) { m.items[0].children[1].id = 3; }},
      {"separator checked", [](MenuTemplate& m) { m.items[0].children[1].checked = true; }},
      {"command with children", [](MenuTemplate& m) { m.items[1].children.push_back(Separator()); }},
      {"popup with id", [](MenuTemplate& m) { m.items[0].id = 9; }},
      {"zero byte in text", [](MenuTemplate& m) { m.items[0].text = std::string("a\0", 2); }},
      {"nested too deep", [](MenuTemplate& m) { m = NestedMenu(kMaxMenuDepth + 1); }},
  };
  for (const Case& c : cases) {
    MenuTemplate menu = FullMenu();
    c.spoil(menu);
    EXPECT_FALSE(EncodeMenuTemplate(menu)) << c.what;
  }
}

// A popup chain written by hand, deeper than the encoder would write it.
std::vector<uint8_t> HandNestedMenu(int depth) {
  // The file is 4 magic bytes, then 8 bytes per popup level, then 2 bytes for the innermost empty
  // list. Depth 2 gives 4 + 16 + 2 = 22 bytes.
  std::vector<uint8_t> bytes = Bytes("TRMN");
  for (int level = 0; level < depth; ++level)
    bytes.insert(bytes.end(), {1, 0, 2, 0, 0, 0, 0, 0});  // count 1; popup, no states, id 0, empty text
  bytes.insert(bytes.end(), {0, 0});                      // the innermost popup is empty
  return bytes;
}

TEST(MenuTemplateCodec, DecoderRefusesMalformedBytes) {
  const std::vector<uint8_t> valid = *EncodeMenuTemplate(FullMenu());
  ExpectEveryTruncationRefused(valid, [](const void* data, size_t size) {
    return DecodeMenuTemplate(data, size).has_value();
  });

  // One command item: magic 0, count 4, kind 6, states 7, id 8, text 10.
  MenuTemplate one{{Command(5, "Go")}};
  const std::vector<uint8_t> base = *EncodeMenuTemplate(one);
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>&);
  };
  // Byte 6 is the kind, so values 4 and 0 are both refused. In the separator case, kind 3 is
  // written while id 5 stays. resize(10) cuts off "Go" at the text length, and the two zero bytes
  // after it give an empty text, so only the id is wrong. Byte 4 raises the item count from one to
  // two.
  const Case cases[] = {
      {"wrong magic", [](std::vector<uint8_t>& b) { b[3] = 'X'; }},
      {"trailing byte", [](std::vector<uint8_t>& b) { b.push_back(0); }},
      {"unknown kind", [](std::vector<uint8_t>& b) { b[6] = 4; }},
      {"kind zero", [](std::vector<uint8_t>& b) { b[6] = 0; }},
      {"unknown state bit", [](std::vector<uint8_t>& b) { b[7] = 0x10; }},
      {"separator with an id", [](std::vector<uint8_t>& b) { b[6] = 3; b.resize(10); b.insert(b.end(), {0, 0}); }},
      {"more items than present", [](std::vector<uint8_t>& b) { b[4] = 2; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = base;
    c.spoil(bytes);
    EXPECT_FALSE(DecodeMenuTemplate(bytes.data(), bytes.size())) << c.what;
  }

  // kMaxMenuDepth − 1 popups plus the empty innermost list make kMaxMenuDepth levels, which is
  // accepted. kMaxMenuDepth popups is one level too many. A chain of 100000 levels is refused as
  // well.
  auto limit = HandNestedMenu(kMaxMenuDepth - 1);  // plus the empty innermost level
  EXPECT_TRUE(DecodeMenuTemplate(limit.data(), limit.size()));
  for (int depth : {kMaxMenuDepth, 100000}) {
    auto deep = HandNestedMenu(depth);
    EXPECT_FALSE(DecodeMenuTemplate(deep.data(), deep.size())) << depth << " levels";
  }
}

TEST(ResourceBlockCodec, RoundTripsSortedWithAlignedData) {
  std::vector<ResourceBlockEntry> entries = {
      {6, 300, Bytes("third")}, {2, 7, Bytes("bitmap")}, {6, 1, Bytes("")}, {6, 2, Bytes("second")}};
  auto block = EncodeResourceBlock(entries);
  ASSERT_TRUE(block);
  // What follows the block (padding, a sanitizer's red zone) is ignored.
  block->insert(block->end(), {0xAA, 0xBB, 0xCC});
  auto records = DecodeResourceBlock(block->data(), block->size());
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 4u);
  const std::pair<WORD, WORD> order[] = {{2, 7}, {6, 1}, {6, 2}, {6, 300}};
  const char* texts[] = {"bitmap", "", "second", "third"};
  for (size_t i = 0; i < 4; ++i) {
    const ResourceBlockRecord& record = (*records)[i];
    EXPECT_EQ(record.type, order[i].first);
    EXPECT_EQ(record.id, order[i].second);
    // Every payload starts on an 8-byte boundary from the block's start, including the ones that
    // follow the empty payload.
    EXPECT_EQ(record.offset % 8, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->data()) + record.offset, record.size), texts[i]);
  }
}

TEST(ResourceBlockCodec, RefusesDuplicatesAndMalformedBlocks) {
  // Two entries with the same type and id are refused even though their data differ.
  EXPECT_FALSE(EncodeResourceBlock({{6, 1, Bytes("a")}, {6, 1, Bytes("b")}}));

  const std::vector<uint8_t> valid = *EncodeResourceBlock({{6, 1, Bytes("one")}, {6, 2, Bytes("two")}});
  ExpectEveryTruncationRefused(valid, [](const void* data, size_t size) {
    return DecodeResourceBlock(data, size).has_value();
  });
  // Header: magic 0, block size 4, count 8; records at 12 and 24
  // (type +0, id +2, offset +4, size +8).
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>&);
  };
  // Byte 4 sets the block size to 4, below the 12-byte header. Byte 8 claims 255 records. Bytes 32
  // and 33 raise the second record's size to at least 0xFFFF, and byte 31, the top byte of its
  // offset, points past the block. Byte 14, the first record's id, set to 3 puts it after id 2.
  // Byte 26, the second record's id, set to 1 duplicates the first.
  const Case cases[] = {
      {"wrong magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
      {"block size below the header", [](std::vector<uint8_t>& b) { b[4] = 4; b[5] = 0; }},
      {"more records than fit", [](std::vector<uint8_t>& b) { b[8] = 0xFF; }},
      {"data past the block", [](std::vector<uint8_t>& b) { b[32] = 0xFF; b[33] = 0xFF; }},
      {"offset past the block", [](std::vector<uint8_t>& b) { b[31] = 0x7F; }},
      {"records out of order", [](std::vector<uint8_t>& b) { b[14] = 3; }},
      {"duplicate records", [](std::vector<uint8_t>& b) { b[26] = 1; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = valid;
    c.spoil(bytes);
    EXPECT_FALSE(DecodeResourceBlock(bytes.data(), bytes.size())) << c.what;
  }
}

TEST(CursorResourceCodec, KeepsHotspotAndPicture) {
  std::vector<uint8_t> png = Bytes("\x89PNG...");
  // Hotspot 0xFFFF checks that a hotspot keeps the full unsigned 16-bit range.
  auto bytes = EncodeCursorResource(3, 0xFFFF, png);
  auto cursor = DecodeCursorResource(bytes.data(), bytes.size());
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->hotspot_x, 3);
  EXPECT_EQ(cursor->hotspot_y, 0xFFFF);
  EXPECT_EQ(std::vector<uint8_t>(cursor->png.begin(), cursor->png.end()), png);
  // Three bytes are too few for the cursor's header.
  EXPECT_FALSE(DecodeCursorResource(bytes.data(), 3));
}

}  // namespace
