#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string_view>

#include <zav/value/Value.h>

namespace Tivor {

enum MplsLabelAction : U32 { noLabelAction = 0, pushLabels = 1, swapLabel = 2, popLabel = 3 };
ZAV_ENUM(MplsLabelAction, noLabelAction, pushLabels, swapLabel, popLabel);

/// A position in a label stack.
class MplsStackEntryIndex : public Zav::ArrayIndex<MplsStackEntryIndex, U8, U32{7}> {
 public:
  ZAV_VALUE(MplsStackEntryIndex);
  using ArrayIndex::ArrayIndex;
};

/// What a hop does to a packet's MPLS labels. Its text is "none", "pop", "swap 16", or "push"
/// followed by up to seven labels from stack index 0 up, as in "push 16 17".
class MplsLabelOperation {
 public:
  ZAV_VALUE(MplsLabelOperation);

  static constexpr U32 maxLabel() { return (1U << 20) - 1; }

  constexpr MplsLabelOperation() = default;
  explicit MplsLabelOperation(std::string_view text);

  static MplsLabelOperation push(std::span<U32 const> labels) { return {pushLabels, labels}; }
  static MplsLabelOperation push(std::initializer_list<U32> labels) { return {pushLabels, labels}; }
  static MplsLabelOperation swap(U32 label) { return {swapLabel, {&label, 1}}; }
  static MplsLabelOperation pop() { return {popLabel, {}}; }

  MplsLabelAction action() const { return action_; }

  /// At most 7, unless the value came from damaged shared memory.
  U32 stackSize() const { return stackSize_; }

  /// 0 at or past the stack size.
  U32 labelStack(MplsStackEntryIndex index) const {
    index.checkBounds();
    return labels_[index.value()];
  }

  Zav::String stringValue() const;

  /// By action, then by stack size, then label by label from index 0.
  bool operator<(MplsLabelOperation const& other) const;
  U32 hash() const;

  static constexpr auto model() {
    using Self = MplsLabelOperation;
    return Zav::attributes(Zav::textForm(),
                           Zav::constructor<Zav::String>("stringValue"),
                           Zav::field(&Self::action_),
                           Zav::field(&Self::stackSize_),
                           Zav::field(&Self::labels_),
                           Zav::afterReading(&Self::check),
                           Zav::computed(2, "stringValue", &Self::stringValue),
                           Zav::computed(3, "action", &Self::action),
                           Zav::computed(4, "stackSize", &Self::stackSize),
                           Zav::function(5, "labelStack", &Self::labelStack, "index"),
                           Zav::function(6, "hash", &Self::hash));
  }

 private:
  MplsLabelOperation(MplsLabelAction action, std::span<U32 const> labels);

  /// The labels in use; never more than there is room for, whatever `stackSize_` holds.
  std::span<U32 const> stack() const;
  void check() const;

  MplsLabelAction action_ = noLabelAction;
  U32 stackSize_ = 0;
  std::array<U32, 8> labels_{};  // zero past the stack; the eighth only fills the fixed width
};

static_assert(Zav::sharedLayout<MplsLabelOperation, 40>);

}  // namespace Tivor
