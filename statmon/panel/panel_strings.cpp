// Resource strings and catalogue words for the panel's rules.
#include <panel/panel_strings.h>

namespace trsm::statmon {

PanelStrings ModuleStrings(HMODULE monres) {
  return [monres](UINT id) {
    // The buffer is zeroed and passed with its full size. LoadStringA returns the number of
    // characters it copied.
    char text[1024] = {};
    int length = LoadStringA(monres, id, text, sizeof(text));
    // A length of zero or less, meaning no such string, gives an empty string.
    return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
  };
}

PanelModel PanelModel::FromRow(const catalogue::ModelRow& row) {
  PanelModel model;
  model.ink_warning = row.ink_warning;
  model.warning_text = row.warning_text;
  model.ink_text = row.ink_text;
  model.alternative_text = row.alternative_text;
  model.lever_kind = row.lever_kind;
  // The warning layout is read from the row's cap3 word.
  model.warning_layout = row.cap3;
  return model;
}

std::string FormatWithText(std::string_view format, std::string_view argument) {
  std::string text;
  bool substituted = false;
  for (size_t i = 0; i < format.size(); ++i) {
    // A lone '%' at the end has no character after it and is copied as it is.
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        text += '%';
        ++i;
        continue;
      }
      // Only the first "%s" is replaced and later ones are copied literally. For example, "a%sb%s"
      // with "X" gives "aXb%s".
      if (format[i + 1] == 's' && !substituted) {
        text += argument;
        substituted = true;
        ++i;
        continue;
      }
    }
    text += format[i];
  }
  return text;
}

}  // namespace trsm::statmon
