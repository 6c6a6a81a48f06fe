#include "ui/model/setup_guide_store.h"

#include <algorithm>

#include "core/wire/json_value.h"

namespace zavo {
namespace {

std::int64_t clampedStep(std::int64_t step) { return std::clamp<std::int64_t>(step, 0, 3); }

}  // namespace

std::string HelperSetupGuideRecord::json() const {
  const auto flag = [](bool value) { return value ? "true" : "false"; };
  return std::string("{\"completed\":") + flag(completed) +
         ",\"lastStep\":" + std::to_string(lastStep) + ",\"skipped\":" + flag(skipped) + "}";
}

HelperSetupGuideRecord HelperSetupGuideRecord::fromJson(ByteView document) {
  const json::Value value = json::Value::parse(document);
  value.requireObject();
  return {value["completed"].boolean(), value["skipped"].boolean(),
          value["lastStep"].number<std::int64_t>()};
}

HelperSetupGuideRecord HelperSetupGuideStore::load() const {
  const auto stored = defaults_.data(storageKey);
  if (!stored) return HelperSetupGuideRecord::fresh();
  try {
    return HelperSetupGuideRecord::fromJson(*stored);
  } catch (const json::DecodingError&) {
    return HelperSetupGuideRecord::fresh();
  }
}

void HelperSetupGuideStore::save(const HelperSetupGuideRecord& record) {
  const std::string json = record.json();
  defaults_.set(storageKey, Bytes(json.begin(), json.end()));
}

void HelperSetupGuideStore::recordStep(std::int64_t step) {
  auto record = load();
  record.lastStep = clampedStep(step);
  save(record);
}

void HelperSetupGuideStore::markCompleted(std::int64_t step) {
  auto record = load();
  record.completed = true;
  record.lastStep = clampedStep(step);
  save(record);
}

void HelperSetupGuideStore::markSkipped(std::int64_t step) {
  auto record = load();
  record.skipped = true;
  record.lastStep = clampedStep(step);
  save(record);
}

void HelperSetupGuideStore::reset() { defaults_.remove(storageKey); }

bool HelperSetupGuideStore::shouldAutoPresent(const HelperSetupGuideRecord& record,
                                              const std::vector<HelperUIPeer>& pairedPeers) {
  return !record.hasDecision() && pairedPeers.empty();
}

}  // namespace zavo
