# Embeds the web UI's build output (ui/dist) into the executable: sets
# VANTREL_EMBEDDED_ASSET_SOURCES. With VANTREL_BUILD_UI on, the UI is rebuilt first whenever one
# of its sources changes; otherwise ui/dist is embedded as it is.
set(vantrel_ui_dir ${CMAKE_SOURCE_DIR}/ui)
set(vantrel_ui_dist ${vantrel_ui_dir}/dist)
set(vantrel_assets_dir ${CMAKE_BINARY_DIR}/generated/assets)

if(VANTREL_BUILD_UI)
  file(GLOB_RECURSE vantrel_ui_inputs CONFIGURE_DEPENDS ${vantrel_ui_dir}/src/* ${vantrel_ui_dir}/public/*)
  # Top-level *.json and *.ts: package.json, the lock file, vite.config.ts, the tsconfig files.
  file(GLOB vantrel_ui_settings CONFIGURE_DEPENDS
    ${vantrel_ui_dir}/index.html ${vantrel_ui_dir}/*.json ${vantrel_ui_dir}/*.ts)
  list(APPEND vantrel_ui_inputs ${vantrel_ui_settings})
  set(vantrel_ui_stamp ${vantrel_assets_dir}/ui-build.stamp)
  add_custom_command(
    OUTPUT ${vantrel_ui_stamp}
    COMMAND npm run build
    COMMAND ${CMAKE_COMMAND} -E touch ${vantrel_ui_stamp}
    WORKING_DIRECTORY ${vantrel_ui_dir}
    DEPENDS ${vantrel_ui_inputs}
    COMMENT "Building the web UI"
    VERBATIM)
  set(vantrel_embed_inputs ${vantrel_ui_stamp})
else()
  file(GLOB_RECURSE vantrel_embed_inputs CONFIGURE_DEPENDS ${vantrel_ui_dist}/*)
endif()

vantrel_embed_assets(${vantrel_ui_dist} ${vantrel_assets_dir} VANTREL_EMBEDDED_ASSET_SOURCES
  DEPENDS ${vantrel_embed_inputs})
