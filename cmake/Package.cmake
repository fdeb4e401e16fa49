# The CMake package and the pkg-config file. Both find everything relative to where they lie.
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/TunnelModel)
write_basic_package_version_file(TunnelModelConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(EXPORT TunnelModel NAMESPACE TunnelModel:: FILE TunnelModelTargets.cmake
  DESTINATION ${package_dir})
install(FILES cmake/TunnelModelConfig.cmake ${PROJECT_BINARY_DIR}/TunnelModelConfigVersion.cmake
  DESTINATION ${package_dir})

file(RELATIVE_PATH include_from_lib
  ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_INCLUDEDIR}/tunnelmodel)
configure_file(cmake/tunnelmodel.pc.in tunnelmodel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tunnelmodel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
