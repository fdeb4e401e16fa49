#pragma once

#include <functional>
#include <string>
#include <vector>

#include <zav/reflection/GenericIf.h>

namespace Testing {

/// A generic observer that keeps what it heard: each attribute's id, and the key of a member.
struct RawRecorder : Zav::GenericIf::NotifieeConst {
  void onRawAttribute(Zav::AttributeId id) override { heard.push_back(std::to_string(id)); }
  void onRawAttribute(Zav::AttributeId id, Zav::Ptr<Zav::GenericIf> const& key,
                      bool keyed) override {
    heard.push_back(std::to_string(id) + " " + keyText(*key) + (keyed ? "" : " (no key)"));
  }

  std::function<std::string(Zav::GenericIf const& key)> keyText = [](Zav::GenericIf const& key) {
    return std::string(key.strRep());
  };
  std::vector<std::string> heard;
};

}  // namespace Testing
