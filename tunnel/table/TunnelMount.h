#pragma once

// How a process reaches the table of a source of tunnels: by its identifier, through a catalogue
// of the thirteen tables and their mount paths.

#include <tunnel/basic/TunnelKinds.h>
#include <tunnel/table/TableBases.h>
#include <tunnel/table/TunnelTableInfo.h>
#include <zav/value/Value.h>
#include <zavpondo/Mount.h>

namespace Tunnel::TunnelTable {

/// A table of the catalogue, with what its writer asks of the mount service.
class TunnelTableMountInfo {
 public:
  ZAV_VALUE(TunnelTableMountInfo);

  TunnelTableMountInfo() = default;
  TunnelTableMountInfo(TunnelTableInfo tableInfo, ZavPondo::MountInfo writerMountInfo)
      : tableInfo_(std::move(tableInfo)), writerMountInfo_(std::move(writerMountInfo)) {}

  TunnelTableInfo tableInfo() const { return tableInfo_; }
  ZavPondo::MountInfo writerMountInfo() const { return writerMountInfo_; }

  static constexpr auto model() {
    return Zav::attributes(
        Zav::unstreamed(),
        Zav::argument(2, "tableInfo", &TunnelTableMountInfo::tableInfo_),
        Zav::argument(3, "writerMountInfo", &TunnelTableMountInfo::writerMountInfo_));
  }

 private:
  TunnelTableInfo tableInfo_;
  ZavPondo::MountInfo writerMountInfo_;
};

/// Mounts the table of a source by its identifier: for writing, by the one process that
/// publishes that source's tunnels, or as a key shadow, by a reader. Copies share the service.
class TunnelTableMounter {
 public:
  ZAV_VALUE(TunnelTableMounter);

  TunnelTableMounter() = default;
  explicit TunnelTableMounter(ZavPondo::Mount pondoMounter)
      : pondoMounter_(std::move(pondoMounter)) {}

  ZavPondo::Mount pondoMounter() const { return pondoMounter_; }

  /// The catalogue's row and the writer's mount info. Refuses `invalidTunnelTable`; a number
  /// without a row gets the default row.
  static TunnelTableMountInfo getMountInfo(TunnelTableIdentifier tableId);

  /// Null when the service mounted nothing, or something that is no tunnel table.
  Zav::Ptr<TunnelTableBase> mountWriter(TunnelTableIdentifier tableId) const;
  Zav::Ptr<TunnelTableBase const> mountKeyshadow(TunnelTableIdentifier tableId) const;
  void unmount(TunnelTableIdentifier tableId) const;
  void cleanup(TunnelTableIdentifier tableId) const;

  Zav::Ptr<TunnelTableBase> writeMountTable(TunnelTableInfo const& tableInfo,
                                            ZavPondo::MountInfo const& mountInfo) const;
  Zav::Ptr<TunnelTableBase const> readMountTable(TunnelTableInfo const& tableInfo) const;

  static constexpr auto model() {
    using Self = TunnelTableMounter;
    return Zav::attributes(
        Zav::unstreamed(),
        Zav::argument(2, "pondoMounter", &Self::pondoMounter_),
        Zav::function(3, "mountWriter", &Self::mountWriter, "tableId"),
        Zav::function(4, "mountKeyshadow", &Self::mountKeyshadow, "tableId"),
        Zav::function(5, "unmount", &Self::unmount, "tableId"),
        Zav::function(6, "cleanup", &Self::cleanup, "tableId"),
        Zav::function(7, "getMountInfo", &Self::getMountInfo, "tableId"),
        Zav::function(8, "writeMountTable", &Self::writeMountTable, "tableInfo", "mountInfo"),
        Zav::function(9, "readMountTable", &Self::readMountTable, "tableInfo"));
  }

 private:
  ZavPondo::Mount pondoMounter_;
};

}  // namespace Tunnel::TunnelTable
