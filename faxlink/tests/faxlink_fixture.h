// faxlink loaded from a fresh test machine, with its exports looked up by
// name as the fax driver's side does.
#pragma once

#include <faxlink/faxlink.h>

#include <platform/win32.h>
#include <platform_testing/machine_fixture.h>

#include <gtest/gtest.h>

#include <string>

namespace faxlink_testing {

class FaxlinkTest : public ::testing::Test {
 protected:
  FaxlinkTest() {
    machine_.Install(TRSM_BUILT_MODULE("faxlink"), "faxlink.so");
    module_ = LoadLibraryA("faxlink.dll");
    EXPECT_NE(module_, nullptr) << "faxlink does not load: error " << GetLastError();
  }
  ~FaxlinkTest() override {
    if (module_) FreeLibrary(module_);
  }

  // The export `name`, typed as the header declares it.
  template <typename Function>
  Function Export(const char* name) const {
    auto function = reinterpret_cast<Function>(GetProcAddress(module_, name));
    EXPECT_NE(function, nullptr) << name << " is not exported";
    return function;
  }

  void InstallStore() const { machine_.Install(TRSM_BUILT_MODULE("imgstore"), "imgstore.so"); }

  trsm::testing::ScopedMachine machine_;
  HMODULE module_ = nullptr;
};

// Looks an export up under its own name with the type of its declaration.
#define FAXLINK(name) Export<decltype(&::name)>(#name)

}  // namespace faxlink_testing
