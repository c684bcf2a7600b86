// The per-model resource libraries: one for every file name of the
// catalogue, each found and loaded for its models by LoadModelResources and
// carrying those models' names.
#include <catalogue/model_catalogue.h>

#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace trsm::catalogue;
using trsm::testing::ScopedMachine;

std::string Stem(const ModelRow& row) {
  std::string file(row.statres_file);
  return file.substr(0, file.rfind('.'));
}

std::string Text(HMODULE module, UINT id) {
  char text[kDisplayNameBytes] = {};
  LoadStringA(module, id, text, sizeof text);
  return text;
}

TEST(Statres, EveryModelLoadsItsOwnLibrary) {
  ScopedMachine machine;
  std::set<std::string> installed;
  for (const ModelRow& row : CatalogueRows())
    if (installed.insert(Stem(row)).second) machine.Install(TRSM_BUILT_MODULE(Stem(row)), Stem(row) + ".so");
  EXPECT_EQ(installed.size(), 21u);  // PX-03 and PX-04 share statres.dll

  for (const ModelRow& row : CatalogueRows()) {
    HMODULE module = LoadModelResources(row.display_name);
    ASSERT_NE(module, nullptr) << row.display_name;
    EXPECT_EQ(Text(module, row.display_name_id), row.display_name);
    EXPECT_EQ(Text(module, row.short_name_id), row.short_name);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, sizeof path);
    EXPECT_TRUE(trsm::platform::EqualsIgnoreCase(path, "C:\\WINDOWS\\SYSTEM\\" + std::string(row.statres_file)))
        << path;
    FreeLibrary(module);
  }
  EXPECT_EQ(LoadModelResources("Ulvar PX-03"), nullptr);  // no such driver
}

TEST(Statres, NothingLoadsWhenTheLibraryIsMissing) {
  ScopedMachine machine;
  EXPECT_EQ(LoadModelResources("Ulvar PX-01"), nullptr);
}

}  // namespace
