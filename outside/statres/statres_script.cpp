// statres-script: writes the resource script of one per-model resource
// library from the model catalogue, so the libraries follow the catalogue.
//   statres-script FILE.dll OUTPUT.rc
// The script holds the display and short names of every model whose row
// names FILE.dll. The printer pictures join the scripts with the pictures.
#include <catalogue/model_catalogue.h>

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace {

using namespace trsm::catalogue;

std::string_view Text(const char* field, size_t size) {
  std::string_view text(field, size);
  return text.substr(0, text.find('\0'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: statres-script FILE.dll OUTPUT.rc\n";
    return 2;
  }
  const std::string_view file = argv[1];
  std::string script = "# " + std::string(file) + ": the printer resources of the models whose catalogue rows name it.\n";
  int models = 0;
  for (const ModelRow& row : CatalogueRows()) {
    if (Text(row.statres_file, sizeof row.statres_file) != file) continue;
    script += "string " + std::to_string(row.display_name_id) + " \"" +
              std::string(Text(row.display_name, sizeof row.display_name)) + "\"\n";
    script += "string " + std::to_string(row.short_name_id) + " \"" +
              std::string(Text(row.short_name, sizeof row.short_name)) + "\"\n";
    ++models;
  }
  if (models == 0) {
    std::cerr << "statres-script: no model of the catalogue names " << file << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << script;
  return out.good() ? 0 : 1;
}
