# vantrel_embed_assets(<folder> <output dir> <sources variable> DEPENDS <files...>)
# Runs vantrel_embed on <folder> whenever the tool or one of DEPENDS changes, and sets
# <sources variable> to the generated assembler and C++ sources that embed its files.
function(vantrel_embed_assets folder output_dir sources_var)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(blob ${output_dir}/embedded_assets.bin)
  set(assembly ${output_dir}/embedded_assets.S)
  set(tables ${output_dir}/embedded_asset_tables.cpp)
  add_custom_command(
    OUTPUT ${blob} ${assembly} ${tables}
    COMMAND vantrel_embed ${folder} ${output_dir}
    DEPENDS vantrel_embed ${ARG_DEPENDS}
    COMMENT "Embedding the files of ${folder}"
    VERBATIM)
  # The assembler's .incbin is invisible to dependency scanning.
  set_source_files_properties(${assembly} PROPERTIES OBJECT_DEPENDS ${blob})
  set(${sources_var} ${assembly} ${tables} PARENT_SCOPE)
endfunction()
