/*
 * Keeps a map from address to flag and reports its changes to observers. Reads go straight to the
 * map, while writes go through Zav helpers that find the map and its callback by the name
 * `clearCountersRequest`, under which `model()` lists them. A request stays until it is deleted;
 * nothing here removes one once it is served.
 */
#pragma once

// Requests to clear the decapsulation counters of addresses, which peers follow.

#include <tivor/IpAddr.h>
#include <zav/core/HashMap.h>
#include <zav/entity/Entity.h>

namespace Tunnel::Decap {

/// One request per address. What its flag means is for the processes that read it.
class CountersClearConfig : public Zav::Entity {
 public:
  ZAV_ENTITY(CountersClearConfig);
  using ZavNboAttrLogSa = Zav::StreamAdapterOf<CountersClearConfig>;

  class NotifieeConst : public Zav::NotifieeOf<CountersClearConfig, Zav::Entity::NotifieeConst> {
   public:
    // Pure, to keep the class abstract although its callbacks have empty bodies. Derived
    // destructors still call it, hence the definition below the class.
    ~NotifieeConst() override = 0;
    virtual void onClearCountersRequest(Tivor::IpGenAddr const& /*address*/) {}
    virtual void onClearCountersRequestzavImmediate() {}
    virtual void onClearCountersRequest() {}
  };

  /// What the attribute log's forwarding observer derives from.
  class Notifiee : public NotifieeConst {};

  // Its return type is deduced, so it stands ahead of the members whose calls look attributes up
  // in it.
  static constexpr auto model() {
    return Zav::extending<Zav::Entity>(Zav::streamAdapter(),
                                       Zav::members(258,
                                                    "clearCountersRequest",
                                                    &CountersClearConfig::clearCountersRequest_,
                                                    &NotifieeConst::onClearCountersRequest));
  }

  explicit CountersClearConfig(Zav::Name const& name) : Entity(name) {}

  /// False for an address without a request.
  bool clearCountersRequest(Tivor::IpGenAddr const& address) const {
    return clearCountersRequest_.get(address);
  }
  // Tells a request whose flag is false from no request, which the getter above answers alike.
  bool clearCountersRequestHas(Tivor::IpGenAddr const& address) const {
    return clearCountersRequest_.isMemberOf(address);
  }
  U32 clearCountersRequestCount() const { return clearCountersRequest_.count(); }
  auto clearCountersRequestIteratorConst() const { return clearCountersRequest_.iteratorConst(); }
  void clearCountersRequestIs(Tivor::IpGenAddr const& address, bool value) {
    Zav::membersIs<"clearCountersRequest">(*this, address, value);
  }
  bool clearCountersRequestDel(Tivor::IpGenAddr const& address) {
    return Zav::membersDel<"clearCountersRequest">(*this, address);
  }
  void clearCountersRequestDelAll() { Zav::membersDelAll<"clearCountersRequest">(*this); }
  void clearCountersRequestNotify(Tivor::IpGenAddr const& address) {
    Zav::notify<"clearCountersRequest">(*this, address);
  }

 private:
  Zav::HashMap2018<Tivor::IpGenAddr, bool> clearCountersRequest_;
};

// Inline, as every source file that includes this header gets the definition.
inline CountersClearConfig::NotifieeConst::~NotifieeConst() = default;

Zav::Ptr<CountersClearConfig> countersClearConfigFactory(Zav::Name const& name);

}  // namespace Tunnel::Decap
