#pragma once

// The rows of the catalogue of tunnel tables, and a collection of them that peers follow.

#include <utility>

#include <zav/core/HashMap.h>
#include <zav/entity/Entity.h>
#include <zav/value/Value.h>

namespace Tunnel::TunnelTable {

ZAV_FORMS;

/// One table of the catalogue: its name, the full name of its type, and where it is mounted.
class TunnelTableInfo {
 public:
  ZAV_VALUE(TunnelTableInfo);

  static constexpr char const* mountPathPrefix() { return "tunnel/table/"; }

  TunnelTableInfo() : TunnelTableInfo({}, {}) {}

  /// Mounted at the prefix and the table's name.
  TunnelTableInfo(Zav::String tableName, Zav::String tableType)
      : tableName_(std::move(tableName)),
        tableType_(std::move(tableType)),
        mountPath_(mountPathPrefix() + tableName_) {}

  Zav::String tableName() const { return tableName_; }
  Zav::String tableType() const { return tableType_; }
  Zav::String mountPath() const { return mountPath_; }
  void mountPathIs(Zav::String mountPath) { mountPath_ = std::move(mountPath); }

  static constexpr auto model() {
    return Zav::attributes(Zav::argument(2, "tableName", &TunnelTableInfo::tableName_),
                           Zav::argument(3, "tableType", &TunnelTableInfo::tableType_),
                           Zav::settable(4, "mountPath", &TunnelTableInfo::mountPath_));
  }

 private:
  Zav::String tableName_;
  Zav::String tableType_;
  Zav::String mountPath_;
};

/// Rows of the catalogue, each under its own table name, which its users fill and peers follow.
/// The mounter does not read it: it answers from its own fixed catalogue.
class TunnelTableInfoCollection : public Zav::Entity {
 public:
  ZAV_ENTITY(TunnelTableInfoCollection);
  using ZavNboAttrLogSa = Zav::StreamAdapterOf<TunnelTableInfoCollection>;

  class NotifieeConst
      : public Zav::NotifieeOf<TunnelTableInfoCollection, Zav::Entity::NotifieeConst> {
   public:
    ~NotifieeConst() override = 0;
    // NOLINTNEXTLINE(performance-unnecessary-value-param): observers are handed a copy
    virtual void onTableInfo(Zav::String /*tableName*/) {}
    virtual void onTableInfozavImmediate() {}
    virtual void onTableInfo() {}
  };

  /// The observer through which a peer follows the rows.
  class Notifiee : public NotifieeConst {};

  static constexpr auto model() {
    using Self = TunnelTableInfoCollection;
    return Zav::extending<Zav::Entity>(Zav::streamAdapter(),
                                       Zav::keyedMembers(258,
                                                         "tableInfo",
                                                         "tableName",
                                                         &Self::tableInfo_,
                                                         &NotifieeConst::onTableInfo,
                                                         &TunnelTableInfo::tableName));
  }

  explicit TunnelTableInfoCollection(Zav::Name const& name) : Entity(name) {}

  /// The default row, mounted at the bare prefix, for a name without one.
  TunnelTableInfo tableInfo(Zav::String const& tableName) const {
    return tableInfo_.get(tableName);
  }
  bool tableInfoHas(Zav::String const& tableName) const { return tableInfo_.isMemberOf(tableName); }
  U32 tableInfoCount() const { return tableInfo_.count(); }
  auto tableInfoIteratorConst() const { return tableInfo_.iteratorConst(); }

  /// Stores the row under its own table name.
  void tableInfoIs(TunnelTableInfo const& row) { Zav::membersIs<"tableInfo">(*this, row); }

  /// The removed row, or the default one.
  TunnelTableInfo tableInfoDel(Zav::String const& tableName) {
    return Zav::membersDel<"tableInfo">(*this, tableName);
  }
  void tableInfoDelAll() { Zav::membersDelAll<"tableInfo">(*this); }
  void tableInfoNotify(Zav::String const& tableName) { Zav::notify<"tableInfo">(*this, tableName); }

 private:
  Zav::HashMap2018<Zav::String, TunnelTableInfo> tableInfo_;
};

inline TunnelTableInfoCollection::NotifieeConst::~NotifieeConst() = default;

Zav::Ptr<TunnelTableInfoCollection> tunnelTableInfoCollectionFactory(Zav::Name const& name);

}  // namespace Tunnel::TunnelTable
