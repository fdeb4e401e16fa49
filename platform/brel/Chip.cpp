/*
 * Keeps a set of chips as bits and converts it to and from text. Both filling constructors add
 * through chipIs, so its null check covers them too.
 */
#include <string>

#include <brel/Chip.h>
#include <zav/reflection/Describe.h>

namespace Brel {

ChipSet::ChipSet(std::initializer_list<ChipId> chips) {
  for (ChipId const chip : chips) chipIs(chip);
}

ChipSet::ChipSet(std::string_view text) {
  if (text == "none") return;
  for (std::string_view const number : Zav::split(text, ' ')) {
    chipIs(Zav::decimalValue(number, ChipId::null() - 1));
  }
}

bool ChipSet::chipHas(ChipId chip) const {
  // The comparison runs first because null, 128, would index a fifth word of four.
  return chip < ChipId() && (bits_[chip.value() / 32] >> chip.value() % 32 & 1) != 0;
}

void ChipSet::chipIs(ChipId chip) {
  if (!chip) Zav::throwRangeException("The null chip cannot be in a ChipSet");
  // Chip 37 sets bit 5 of word 1.
  bits_[chip.value() / 32] |= 1U << chip.value() % 32;
}

Zav::String ChipSet::stringValue() const {
  std::string text;
  for (U32 chip = 0; chip != ChipId::null(); ++chip) {
    if (chipHas(chip)) text += ' ' + std::to_string(chip);
  }
  // Each number was added with a blank before it, so the first blank is dropped.
  return text.empty() ? "none" : text.substr(1);
}

}  // namespace Brel

ZAV_DEFINE(Brel::ChipId);
ZAV_DEFINE(Brel::ChipSet);

[[gnu::constructor]] static void registerChip() {
  Zav::registerTypes<Brel::ChipId, Brel::ChipSet>();
}
