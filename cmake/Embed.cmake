# Embeds files into a generated C++ source at build time: one lookup function returns a file's
# bytes by its name (the path relative to the embedded folder, with "/" separators).
set(VELQOR_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFiles.cmake)

# velqor_embed_folder(<target> <folder> <function name>)
function(velqor_embed_folder target folder func)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${folder}/*")
  list(FILTER files EXCLUDE REGEX "(/\\.|~$)")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DOUT=${out} -DFUNC=${func}
            -P ${VELQOR_EMBED_SCRIPT}
    DEPENDS ${files} ${VELQOR_EMBED_SCRIPT}
    COMMENT "Embedding ${folder}")
  add_library(${target} STATIC ${out})
endfunction()
