// Text from anywhere, read as the string form of a registered type: the input's first line names
// the type, the rest is the text. The parser refuses it with `Zav::RangeException`, or makes a
// value whose own string form reads back to an equal value with the same hash, and which answers
// whatever it is asked.

#include <cstddef>
#include <set>
#include <string>

#include <zav/core/Exception.h>

#include "Samples.h"

namespace {

/// The values that have a parser; a type that holds a collection has none, and says so at once.
/// An entity's text names a new entity, and is no string form of its own.
std::set<Zav::ZavType const*> const& parsedTypes() {
  static auto const* const types = [] {
    auto* const found = new std::set<Zav::ZavType const*>;
    for (Zav::ZavType const* const type : Zav::typeNodes()) {
      if (type->FromStrRep == nullptr || type->FromVoidPointer == nullptr) continue;
      if (type->genericIf() == nullptr) continue;  // an entity: its default is no object
      try {
        type->parse(type->genericIf()->strRep());
        found->insert(type);
      } catch (Zav::InternalException const&) {
      }
    }
    return found;
  }();
  return *types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(U8 const* data, std::size_t size) {
  auto const input = Fuzz::splitInput(data, size);
  if (!input) return -1;
  Zav::ZavType const* const type = Zav::typeNode(input->header);
  if (type == nullptr || !parsedTypes().contains(type)) return -1;

  Zav::String const text(
      std::string(reinterpret_cast<char const*>(input->payload.data()), input->payload.size()));
  Fuzz::Handle value;
  try {
    value = type->parse(text);
  } catch (Zav::RangeException const&) {
    return 0;
  }
  Zav::String const printed = value->strRep();
  Fuzz::Handle again;
  try {
    again = type->parse(printed);
  } catch (Zav::RangeException const& error) {
    Fuzz::expect(false, std::string("the string form does not read back: ") + error.what());
  }
  Fuzz::expect(again->strRep() == printed, "the string form reads back as another value");
  // A value that holds a float that is not a number equals nothing, not even itself; one that
  // holds a service, as a mount does, equals only its copies, not another read of its text.
  auto const equal = [](Fuzz::Handle const& one, Fuzz::Handle const& other) {
    return Zav::unwrap<bool>(one->evaluate(Zav::AttributeOp::equals, other));
  };
  try {
    if (equal(value, value) && equal(again, type->parse(printed))) {
      Fuzz::expect(equal(value, again), "a value differs from its string form read back");
      Fuzz::expect(value->hash() == again->hash(), "equal values have different hashes");
    }
  } catch (Zav::OpNotSupportedException const&) {  // no equality
  } catch (Zav::UnhashableException const&) {
  }
  Fuzz::useInEveryWay(value);
  return 0;
}
