// The dialog template codec.
#include <platform/resource_templates.h>

#include "resource/byte_codec.h"

namespace trsm::platform {
namespace {

// Every template starts with these four bytes; only the four letters are written and compared,
// never the terminating zero.
constexpr char kDialogMagic[] = "TRDG";

// What both directions demand beyond the byte layout, so that whatever
// encodes also decodes.
bool HasConsistentFont(const DialogTemplate& dialog) {
  // A point size goes with a face name and zero goes with none, so a size of 9 with an empty face,
  // or a face with size 0, is refused by both directions.
  return (dialog.font_point_size == 0) == dialog.font_face.empty();
}

// Sixteen bytes: two 32-bit style words, then position and size as signed 16-bit values, in the
// order ReadFrame reads them back.
void WriteFrame(ByteWriter& out, DWORD style, DWORD ex_style, SHORT x, SHORT y, SHORT cx, SHORT cy) {
  out.U32(style);
  out.U32(ex_style);
  out.I16(x);
  out.I16(y);
  out.I16(cx);
  out.I16(cy);
}

// Shared by the dialog and its controls, which both carry these six fields.
template <class T>
void ReadFrame(ByteReader& in, T& item) {
  item.style = in.U32();
  item.ex_style = in.U32();
  item.x = in.I16();
  item.y = in.I16();
  item.cx = in.I16();
  item.cy = in.I16();
}

bool WriteControl(ByteWriter& out, const DialogControl& control) {
  // ReadControl refuses an empty class name, so the encoder refuses it too.
  if (control.class_name.empty()) return false;
  out.U16(control.id);
  WriteFrame(out, control.style, control.ex_style, control.x, control.y, control.cx, control.cy);
  return out.Text(control.class_name) && out.Text(control.text);
}

std::optional<DialogControl> ReadControl(ByteReader& in) {
  DialogControl control;
  control.id = in.U16();
  ReadFrame(in, control);
  control.class_name = in.Text();
  control.text = in.Text();
  if (!in.ok() || control.class_name.empty()) return std::nullopt;
  return control;
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeDialogTemplate(const DialogTemplate& dialog) {
  // The control count is stored in 16 bits, so more than 0xFFFF controls cannot be written.
  if (!HasConsistentFont(dialog) || dialog.controls.size() > 0xFFFF) return std::nullopt;
  ByteWriter out;
  out.Raw(std::string_view(kDialogMagic, 4));
  WriteFrame(out, dialog.style, dialog.ex_style, dialog.x, dialog.y, dialog.cx, dialog.cy);
  if (!out.Text(dialog.caption) || !out.Text(dialog.class_name)) return std::nullopt;
  out.U16(dialog.font_point_size);
  if (!out.Text(dialog.font_face)) return std::nullopt;
  out.U16(static_cast<uint16_t>(dialog.controls.size()));
  for (const DialogControl& control : dialog.controls)
    if (!WriteControl(out, control)) return std::nullopt;
  return std::move(out.bytes());
}

std::optional<DialogTemplate> DecodeDialogTemplate(const void* data, size_t size) {
  ByteReader in(data, size);
  DialogTemplate dialog;
  // The result is not needed here: a mismatch fails the reader, the reads below then return zeros,
  // and the ok() check after them rejects the data.
  in.Expect(std::string_view(kDialogMagic, 4));
  ReadFrame(in, dialog);
  dialog.caption = in.Text();
  dialog.class_name = in.Text();
  dialog.font_point_size = in.U16();
  dialog.font_face = in.Text();
  uint16_t count = in.U16();
  if (!in.ok() || !HasConsistentFont(dialog)) return std::nullopt;
  // The count comes from the data; a count larger than the controls present fails on the first
  // read past the end.
  for (uint16_t i = 0; i < count; ++i) {
    auto control = ReadControl(in);
    if (!control) return std::nullopt;
    dialog.controls.push_back(std::move(*control));
  }
  // Bytes left after the last control make the template invalid.
  if (!in.at_end()) return std::nullopt;
  return dialog;
}

}  // namespace trsm::platform
