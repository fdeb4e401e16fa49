set(TUNNELMODEL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tunnelmodel)
set(TUNNELMODEL_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Wold-style-cast)

# Defines and installs the shared library `name`, known to its users as TunnelModel::`alias`, from
# the sources in and below the current directory. Its headers are included relative to `root`.
function(tunnelmodel_library name alias root)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS *.h)

  add_library(${name} SHARED ${sources})
  add_library(TunnelModel::${alias} ALIAS ${name})
  target_sources(${name} PUBLIC FILE_SET HEADERS BASE_DIRS ${root} FILES ${headers})
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_compile_options(${name} PRIVATE ${TUNNELMODEL_WARNINGS} -fno-semantic-interposition)
  # The registry points into the library, so it must never be unloaded.
  target_link_options(${name} PRIVATE LINKER:-z,nodelete)
  set_target_properties(${name} PROPERTIES
    EXPORT_NAME ${alias}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH $ORIGIN)

  install(TARGETS ${name} EXPORT TunnelModel
    FILE_SET HEADERS DESTINATION ${TUNNELMODEL_INCLUDEDIR}
    INCLUDES DESTINATION ${TUNNELMODEL_INCLUDEDIR})
endfunction()
