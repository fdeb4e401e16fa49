// Uses no symbol of the model's library, so it fails if the linker has dropped that.

#include <iostream>

#include <tunnel/basic/TunnelBasicTypes.h>  // only to see that it is installed and complete
#include <zav/reflection/Wrap.h>

int main() {
  Zav::ZavType const* const type = Zav::typeNode("Tunnel::TunnelTable::TunnelId");
  if (type == nullptr) {
    std::cerr << "The model's types are not registered\n";
    return 1;
  }
  auto const text = Zav::unwrap<Zav::String>(type->parse("52776558133290")->call("toCliStrep"));
  std::cout << text << '\n';
  return text == "LDP tunnel index 42" ? 0 : 1;
}
