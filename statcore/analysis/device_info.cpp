// Device and configuration records of the catalogue's models, little-endian
// and packed, written into the caller's buffer.
#include <analysis/device_info.h>

#include <catalogue/model_catalogue.h>
#include <classification/model_tables.h>
#include <platform/win32.h>
#include <reply/reply_keywords.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace trsm::statcore {
namespace {

// The longest cartridge text a device record can carry, counting each keyword and name with its
// terminating NUL; a pair that would pass this ends the text.
constexpr size_t kCartridgeTextBytes = 512;
constexpr uint32_t kSwappedCartridgeBase = 4517;
constexpr uint32_t kSwappedCartridgeReplacement = 4521;

// Writes little-endian fields one after the other.
class RecordWriter {
 public:
  // The writer never checks bounds: the caller's buffer must already hold the whole record, whose
  // length the callers work out from the same field sizes beforehand.
  explicit RecordWriter(uint8_t* out) : out_(out) {}
  // Low byte first, so 0x1234 is written as 34 12. Bits above 16 are dropped.
  void U16(uint32_t value) {
    out_[at_++] = static_cast<uint8_t>(value);
    out_[at_++] = static_cast<uint8_t>(value >> 8);
  }
  void U32(uint32_t value) {
    // Two halves, low half first: 0x12345678 becomes 78 56 34 12.
    U16(value & 0xFFFF);
    U16(value >> 16);
  }
  void Bytes(const void* data, size_t length) {
    // A zero-length field never passes its pointer to memcpy.
    if (length) std::memcpy(out_ + at_, data, length);
    at_ += length;
  }
  void Nul() { out_[at_++] = 0; }

 private:
  uint8_t* out_;
  size_t at_ = 0;
};

// The light-ink cartridge (mask 0x20) is named "LS" in device information,
// although status replies have no head keyword for it; without this the
// light-ink models would name no cartridge at all. Replies are still parsed
// with the reply keywords alone.
constexpr ReplyKeyword kLightInkCartridge{"LS", 0x20};

// Keyword/name pairs for the cartridge rows before the one of mask 0x1.
size_t CartridgeText(const catalogue::ModelRow& row, const StringSource& strings, char* text) {
  const StatusTableRow* table = FindStatusTable(row.display_name_id);
  const FeatureRow* features = FindFeatureRow(row.display_name_id);
  size_t length = 0;
  if (!table || !table->cartridges) return 0;
  // Walks the status table's cartridge rows until a row with mask 0 or mask 0x1; neither of those
  // rows adds text.
  for (const CartridgeRow* cartridge = table->cartridges; cartridge->head_mask != 0 && cartridge->head_mask != 0x1;
       ++cartridge) {
    std::vector<ReplyKeyword> keywords;
    // The reply keywords before "UK" are the candidate cartridge keywords. The light-ink keyword
    // is added after them.
    for (const ReplyKeyword& keyword : ChdKeywords()) {
      if (keyword.text == "UK") break;
      keywords.push_back(keyword);
    }
    keywords.push_back(kLightInkCartridge);
    for (const ReplyKeyword& keyword : keywords) {
      // Only the low 16 bits of a keyword's number are compared with the row's mask. Each keyword
      // that matches adds its own pair, so two matching keywords give two pairs for one row.
      if (static_cast<uint32_t>(static_cast<uint16_t>(keyword.number)) != cartridge->head_mask) continue;
      uint32_t id = cartridge->name_string_id;
      // The replacement id is used only when the model has a feature row with a nonzero
      // deviceInfoWord.
      if (features && features->deviceInfoWord != 0 && id == kSwappedCartridgeBase) id = kSwappedCartridgeReplacement;
      // Zeroed, so if Load leaves it untouched the name is empty and the pair is just the keyword
      // and two NULs.
      char name[128] = {};
      strings.Load(id, name, sizeof name);
      const size_t name_length = std::strlen(name);
      // The 2 counts the two NULs. If the pair does not fit, the text so far is returned and this
      // and all later pairs are dropped: at length 500, "LS" with a 9-character name needs 513
      // bytes and stops at 500.
      if (length + keyword.text.size() + name_length + 2 > kCartridgeTextBytes) return length;
      std::memcpy(text + length, keyword.text.data(), keyword.text.size());
      length += keyword.text.size();
      text[length++] = '\0';
      std::memcpy(text + length, name, name_length);
      length += name_length;
      text[length++] = '\0';
    }
  }
  return length;
}

uint32_t DeviceRecordLength(const catalogue::ModelRow& row, const StringSource& strings) {
  char text[kCartridgeTextBytes];
  const size_t request = row.request ? row.request->count : 0;
  // 23 fixed bytes are the 20 header bytes plus three NULs. A display name of 2, a short name of
  // 1, a request of 3 and no cartridge text give 29. This must agree with what WriteDeviceRecord
  // writes.
  return static_cast<uint32_t>(23 + std::strlen(row.display_name) + std::strlen(row.short_name) + request +
                               CartridgeText(row, strings, text));
}

uint32_t WriteDeviceRecord(const catalogue::ModelRow& row, const StringSource& strings, uint8_t* out) {
  char text[kCartridgeTextBytes];
  // The cartridge text is built again here, so its length matches DeviceRecordLength only if the
  // strings load the same names both times.
  const size_t v = CartridgeText(row, strings, text);
  const size_t d = std::strlen(row.display_name);
  const size_t s = std::strlen(row.short_name);
  const size_t r = row.request ? row.request->count : 0;
  const uint32_t length = static_cast<uint32_t>(23 + d + s + r + v);
  RecordWriter writer(out);
  // The length field counts the whole record, header included.
  writer.U16(length);
  writer.U16(0);
  writer.U32(row.flags);
  writer.U32(0);
  writer.U16(static_cast<uint32_t>(d));
  writer.U16(static_cast<uint32_t>(s));
  writer.U16(static_cast<uint32_t>(r));
  writer.U16(static_cast<uint32_t>(v));
  writer.Bytes(row.display_name, d);
  writer.Nul();
  writer.Bytes(row.short_name, s);
  writer.Nul();
  // A model without a request writes no request bytes and no NUL for it.
  if (r) writer.Bytes(row.request->command, r);
  writer.Bytes(text, v);
  // One NUL closes the cartridge text after the pairs' own NULs, so a record with no cartridge
  // text still ends with a NUL.
  writer.Nul();
  return length;
}

// The driver of the last local printer with this name; false when none.
bool DriverOfPrinter(const char* printer, char* driver, size_t driver_bytes) {
  DWORD needed = 0;
  DWORD count = 0;
  // The first call only asks for the size of the listing. A size of zero means there are no local
  // printers, or the call failed.
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return false;
  bool found = false;
  for (DWORD i = 0; i < count; ++i) {
    PRINTER_INFO_2A info;
    // The level-2 listing starts with an array of PRINTER_INFO_2A. Each entry is copied out, and
    // its string pointers point into `buffer`.
    std::memcpy(&info, buffer.data() + i * sizeof info, sizeof info);
    // The loop does not stop at a match, so when several printers share the name the last one's
    // driver is kept.
    if (!info.pPrinterName || std::strcmp(info.pPrinterName, printer) != 0 || !info.pDriverName) continue;
    // The driver name is cut to driver_bytes - 1 characters and always terminated.
    std::strncpy(driver, info.pDriverName, driver_bytes - 1);
    driver[driver_bytes - 1] = '\0';
    found = true;
  }
  return found;
}

const catalogue::ModelRow* FindByShortName(std::string_view name) {
  for (const catalogue::ModelRow& row : catalogue::CatalogueRows())
    if (std::string_view(row.short_name) == name) return &row;
  return nullptr;
}

// Configuration texts by kind: 0x201 and 0x203 are empty for every model.
std::string_view ConfigurationText(uint32_t kind, const catalogue::ModelRow& row) {
  // Kinds 0x202 and 0x204 get a DWS list chosen by the model's display-name id. The views point at
  // literals, so they stay valid after the call.
  if (kind == 0x201 || kind == 0x203) return {};
  switch (row.display_name_id) {
    case 31018:
      return "DWS:1561,1562,1541,1542,1910,2000,2100;";
    case 31010: case 30098: case 31000: case 30094: case 30078:
      return "DWS:1561,1562,1541,1542,1910;";
    default:
      return "DWS:1910;";
  }
}

uint32_t WriteConfigurationRecord(uint32_t kind, const catalogue::ModelRow& row, uint8_t* out) {
  const std::string_view text = ConfigurationText(kind, row);
  const size_t d = std::strlen(row.display_name);
  // 8 header bytes plus two NULs: a display name of 5 with an empty text gives 15.
  const uint32_t length = static_cast<uint32_t>(10 + d + text.size());
  // A null `out` asks for the length only; ConfigurationInfo uses this as its length callback.
  if (!out) return length;
  RecordWriter writer(out);
  writer.U16(length);
  writer.U16(0);
  writer.U16(static_cast<uint32_t>(d));
  writer.U16(static_cast<uint32_t>(text.size()));
  writer.Bytes(row.display_name, d);
  writer.Nul();
  writer.Bytes(text.data(), text.size());
  writer.Nul();
  return length;
}

int Fail(DeviceInfoOut& out, uint32_t error, uint32_t size) {
  // Replaces all three words: count 0, the needed size (or 0), and the reason.
  out = DeviceInfoOut{0, size, error};
  return 0;
}

// Every model, or one; `record_length` and `write` give one model's record.
template <typename Length, typename Write>
int FillRecords(const catalogue::ModelRow* one, uint8_t* buffer, uint32_t buffer_size, DeviceInfoOut& out,
                Length record_length, Write write) {
  if (one) {
    const uint32_t length = record_length(*one);
    if (!buffer || buffer_size < length) return Fail(out, kDeviceInfoBufferTooSmall, length);
    write(*one, buffer);
    out = DeviceInfoOut{1, length, kDeviceInfoOk};
    return 1;
  }
  uint32_t needed = 0;
  // Every row's length is summed before anything is written, so a buffer that is too small gets no
  // partial records, and the caller learns the full size.
  for (const catalogue::ModelRow& row : catalogue::CatalogueRows()) needed += record_length(row);
  if (!buffer || buffer_size < needed) return Fail(out, kDeviceInfoBufferTooSmall, needed);
  uint32_t at = 0;
  // Records are packed back to back; each write returns its own length, which moves the offset on.
  for (const catalogue::ModelRow& row : catalogue::CatalogueRows()) at += write(row, buffer + at);
  out = DeviceInfoOut{static_cast<uint32_t>(catalogue::CatalogueRows().size()), at, kDeviceInfoOk};
  return 1;
}

}  // namespace

int DeviceInfo(uint32_t query, const char* key, uint8_t* buffer, uint32_t buffer_size, DeviceInfoOut& out,
               const StringSource& strings) {
  auto length = [&](const catalogue::ModelRow& row) { return DeviceRecordLength(row, strings); };
  auto write = [&](const catalogue::ModelRow& row, uint8_t* at) { return WriteDeviceRecord(row, strings, at); };
  const catalogue::ModelRow* row = nullptr;
  switch (query) {
    case kQueryAllModels:
      // The key is ignored for the all-models query.
      return FillRecords(nullptr, buffer, buffer_size, out, length, write);
    case kQueryDisplayName:
      row = key ? catalogue::FindModel(key) : nullptr;
      break;
    case kQueryShortName:
      row = key ? FindByShortName(key) : nullptr;
      break;
    case kQueryPrinterName: {
      char driver[260] = {};
      // A null key, or no local printer of that name, is reported as kDeviceInfoNoPrinter with
      // size 0.
      if (!key || !DriverOfPrinter(key, driver, sizeof driver)) return Fail(out, kDeviceInfoNoPrinter, 0);
      // The printer's driver name is looked up as a catalogue display name.
      row = catalogue::FindModel(driver);
      break;
    }
    default:
      // Only the error word is set; count and size keep whatever the caller had in them.
      out.error = kDeviceInfoUnknownQuery;
      return 0;
  }
  if (!row) return Fail(out, kDeviceInfoNoModel, 0);
  return FillRecords(row, buffer, buffer_size, out, length, write);
}

int ConfigurationInfo(uint32_t kind, const char* key, uint8_t* buffer, uint32_t buffer_size, DeviceInfoOut& out) {
  // Only the low 12 bits pick the table: kind 0x20202 is table 0x202 with a printer-name key.
  const uint32_t table = kind & 0xFFF;
  if (table < 0x201 || table > 0x204) {
    out.error = kDeviceInfoUnknownQuery;
    return 0;
  }
  auto length = [&](const catalogue::ModelRow& row) { return WriteConfigurationRecord(table, row, nullptr); };
  auto write = [&](const catalogue::ModelRow& row, uint8_t* at) { return WriteConfigurationRecord(table, row, at); };
  // A null key lists every model, even with the printer-name bit set.
  if (!key) return FillRecords(nullptr, buffer, buffer_size, out, length, write);
  const catalogue::ModelRow* row = nullptr;
  if (kind & kQueryPrinterName) {
    char driver[260] = {};
    if (!DriverOfPrinter(key, driver, sizeof driver)) return Fail(out, kDeviceInfoNoPrinter, 0);
    row = catalogue::FindModel(driver);
  } else {
    row = catalogue::FindModel(key);
  }
  if (!row) return Fail(out, kDeviceInfoNoModel, 0);
  return FillRecords(row, buffer, buffer_size, out, length, write);
}

}  // namespace trsm::statcore
