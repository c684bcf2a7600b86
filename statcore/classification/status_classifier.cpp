// The current model selection: the feature row and rule key of the printer
// being analysed, and the status table of the printer being displayed.
#include <classification/classification.h>

#include <catalogue/model_catalogue.h>

namespace trsm::statcore {
namespace {

// Until a model with a feature row is selected every switch is off.
constexpr FeatureRow kNoFeatures{};

}  // namespace

StatusClassifier::StatusClassifier() : features_(&kNoFeatures) {}

void StatusClassifier::SelectModel(ModelKey key) {
  if (const FeatureRow* row = FindFeatureRow(key)) features_ = row;
  rule_key_ = key;
}

void StatusClassifier::SelectStatusTable(ModelKey key) { status_table_ = FindStatusTable(key); }

void StatusClassifier::SelectStatusTable(std::string_view driver) {
  const catalogue::ModelRow* row = catalogue::FindModel(driver);
  status_table_ = row != nullptr ? FindStatusTable(row->display_name_id) : nullptr;
}

ModelKey ModelKeyOf(std::string_view driver) {
  const catalogue::ModelRow* row = catalogue::FindModel(driver);
  return row != nullptr ? row->display_name_id : 0;
}

const StatusDescriptor* DescriptorFor(int32_t code, ModelKey key) {
  const StatusTableRow* table = FindStatusTable(key);
  return table != nullptr ? FindDescriptor(*table, code) : nullptr;
}

const StatusDescriptor* DescriptorFor(int32_t code, std::string_view driver) {
  const ModelKey key = ModelKeyOf(driver);
  return key != 0 ? DescriptorFor(code, key) : nullptr;
}

}  // namespace trsm::statcore
