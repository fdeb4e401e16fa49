/*
 * Builds MPLS label operations from an action with labels or from text, and turns them back into
 * text, an order and a hash. Parsing ends in the private constructor, so both ways of building
 * pass through check(). One table gives parsing, printing and checking their words and stack
 * limits.
 */
#include <algorithm>
#include <bit>
#include <string>
#include <tuple>
#include <vector>

#include <tivor/Mpls.h>
#include <zav/reflection/Describe.h>

namespace Tivor {
namespace {

struct ActionRule {
  std::string_view word;
  U32 fewestLabels;
  U32 mostLabels;
};

/// Indexed by `MplsLabelAction`.
constexpr std::array<ActionRule, 4> actionRules{{
    {"none", 0, 0},
    {"push", 0, MplsStackEntryIndex::maxSize()},
    {"swap", 1, 1},
    {"pop", 0, 0},
}};

}  // namespace

MplsLabelOperation::MplsLabelOperation(MplsLabelAction action, std::span<U32 const> labels)
    : action_(action) {
  for (U32 const label : labels) labels_[MplsStackEntryIndex(stackSize_++).value()] = label;
  check();
}

MplsLabelOperation::MplsLabelOperation(std::string_view text) {
  std::vector<std::string_view> const words = Zav::split(text, ' ');
  auto const rule = std::ranges::find(actionRules, words.front(), &ActionRule::word);
  if (rule == actionRules.end()) Zav::throwNotA("a label operation", text);

  // How many labels suit the action is left to check(), which the constructor below runs: "swap"
  // without a label and "pop 16" both parse here and throw there.
  std::vector<U32> labels;
  for (std::string_view const word : std::span(words).subspan(1)) {
    labels.push_back(static_cast<U32>(Zav::decimalValue(word, maxLabel())));
  }
  *this = {static_cast<MplsLabelAction>(rule - actionRules.begin()), labels};
}

Zav::String MplsLabelOperation::stringValue() const {
  // check() prints the values that it rejects, so an action outside the table must not index it: 9
  // becomes "action 9".
  std::string text = action_ < actionRules.size() ? std::string(actionRules[action_].word)
                                                  : "action " + std::to_string(action_);
  for (U32 const label : stack()) text += ' ' + std::to_string(label);
  return text;
}

// Size is compared before labels, so "push 99" sorts before "push 16 17".
bool MplsLabelOperation::operator<(MplsLabelOperation const& other) const {
  return std::tie(action_, stackSize_, labels_) <
         std::tie(other.action_, other.stackSize_, other.labels_);
}

U32 MplsLabelOperation::hash() const {
  Zav::Hash hasher;
  Zav::feed(hasher, action_);
  for (U32 const label : stack()) Zav::feed(hasher, label);
  return hasher.result();
}

std::span<U32 const> MplsLabelOperation::stack() const {
  // Clamped so that a damaged size, say 100, can still be printed without reading past the array.
  return std::span(labels_).first(std::min(stackSize_, MplsStackEntryIndex::maxSize()));
}

void MplsLabelOperation::check() const {
  bool const valid = action_ < actionRules.size() &&
                     stackSize_ >= actionRules[action_].fewestLabels &&
                     stackSize_ <= actionRules[action_].mostLabels;
  // Every read of a label operation checks it, so the slots are checked in one sweep: a label
  // has no bit above the largest, and a slot past the stack has none at all.
  static_assert(std::has_single_bit(maxLabel() + 1));
  // Collects every forbidden bit without branching out early: label 1048576, which is 1 << 20,
  // leaves its bit here, and so does a nonzero eighth slot under a valid size.
  U32 excess = 0;
  for (U32 i = 0; i != labels_.size(); ++i) {
    excess |= i < stackSize_ ? labels_[i] & ~maxLabel() : labels_[i];
  }
  if (!valid || excess != 0) Zav::throwNotA("a label operation", stringValue());
}

}  // namespace Tivor

ZAV_DEFINE_ENUM(Tivor, MplsLabelAction);
ZAV_DEFINE(Tivor::MplsStackEntryIndex);
ZAV_DEFINE(Tivor::MplsLabelOperation);

[[gnu::constructor]] static void registerMpls() {
  using namespace Tivor;
  Zav::registerTypes<MplsLabelAction, MplsStackEntryIndex, MplsLabelOperation>();
}
