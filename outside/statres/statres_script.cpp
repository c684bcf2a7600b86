// statres-script: writes the resource script of one per-model resource
// library from the model catalogue, so the libraries follow the catalogue.
//   statres-script FILE.dll OUTPUT.rc
// The script holds the display and short names of every model whose row
// names FILE.dll. The printer pictures join the scripts with the pictures.
#include <catalogue/model_catalogue.h>
#include <cli/command_line.h>

#include <string>
#include <string_view>

namespace {

using namespace trsm::catalogue;

std::string_view Text(const char* field, size_t size) {
  std::string_view text(field, size);
  return text.substr(0, text.find('\0'));
}

constexpr trsm::cli::Program kProgram{"statres-script",
                                      "usage: statres-script FILE.dll OUTPUT.rc\n"
                                      "Writes the resource script of the printer resource library FILE.dll\n"
                                      "from the model catalogue.\n"
                                      "Exit status: 0 done, 1 no model names FILE.dll or OUTPUT.rc cannot be\n"
                                      "written, 2 a bad command line.\n"};

int Run(int argc, char** argv) {
  if (argc != 3) throw trsm::cli::UsageError("wants FILE.dll and OUTPUT.rc");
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
  if (models == 0) throw trsm::cli::Failure("no model of the catalogue names " + std::string(file));
  trsm::cli::WriteOutputFile(argv[2], script);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return trsm::cli::RunMain(kProgram, argc, argv, [&] { return Run(argc, argv); });
}
