// Short stand-in texts for the monitor's strings, so expected texts read
// plainly: the formats carry one "%s", the rest say which string they are.
#pragma once

#include <panel/panel_strings.h>

#include <map>
#include <string>

namespace trsm::statmon::testing_strings {

inline constexpr UINT kTitle = 8000;

inline std::string Text(UINT id) {
  static const std::map<UINT, std::string> texts = {
      {kTitle, "T"},        {8436, "ink"},     {8432, "X352(%s)"}, {8433, "X350(%s)"}, {8434, "X351(%s)"},
      {8435, "X354(%s)"},   {1019, "ADV"},     {8385, "LOW"},      {8386, "READY"},    {8387, "ON"},
      {8388, "OFF"},        {8251, "K"},       {8257, "C"},        {8371, "REPLACE"},  {8420, "TANKS"},
  };
  auto found = texts.find(id);
  return found != texts.end() ? found->second : "s" + std::to_string(id);
}

inline PanelStrings Strings() { return [](UINT id) { return Text(id); }; }

}  // namespace trsm::statmon::testing_strings
