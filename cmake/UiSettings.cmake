# The two build settings of the feedback tab, and the staged copy of the page folder that carries
# them. The page files hold the defaults literally, so they run as they are in tests and previews;
# the staged copy that the program embeds holds the configured values instead.

set(VELQOR_FEEDBACK_ORIGIN "https://feedback.example.com" CACHE STRING
    "Origin (https://host or https://host:port) of the feedback endpoint; the form posts to its /api/app/feedback")
set(VELQOR_CONTACT_EMAIL "tarnwick@example.com" CACHE STRING
    "Contact e-mail address shown in the feedback tab and opened by its mail link")

set(VELQOR_DEFAULT_FEEDBACK_ORIGIN "https://feedback.example.com")
set(VELQOR_DEFAULT_CONTACT_EMAIL "tarnwick@example.com")

# Both values end up inside JavaScript, the content security policy and a mailto: link, so only
# plain forms are accepted rather than escaped.
if(NOT VELQOR_FEEDBACK_ORIGIN MATCHES "^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?$")
  message(FATAL_ERROR
          "VELQOR_FEEDBACK_ORIGIN must read https://host or https://host:port, not '${VELQOR_FEEDBACK_ORIGIN}'")
endif()
if(NOT VELQOR_CONTACT_EMAIL MATCHES "^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$")
  message(FATAL_ERROR "VELQOR_CONTACT_EMAIL must be a plain address such as name@example.com, not '${VELQOR_CONTACT_EMAIL}'")
endif()

# velqor_stage_ui(<page folder> <staged folder>): copies the page files (notes left out), with the
# configured origin and address in support.js and the origin in index.html's connect-src.
function(velqor_stage_ui src dst)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${src} "${src}/*")
  list(FILTER files EXCLUDE REGEX "(^|/)\\.|~$|\\.md$")
  file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE ${dst} "${dst}/*")
  foreach(f IN LISTS staged)
    if(NOT f IN_LIST files)
      file(REMOVE ${dst}/${f})
    endif()
  endforeach()

  set(remake_qr OFF)
  if(NOT VELQOR_CONTACT_EMAIL STREQUAL VELQOR_DEFAULT_CONTACT_EMAIL AND "assets/ovk-qr.jpg" IN_LIST files)
    find_program(VELQOR_QRENCODE qrencode)
    find_program(VELQOR_CONVERT convert)
    if(VELQOR_QRENCODE AND VELQOR_CONVERT)
      set(remake_qr ON)
    else()
      message(WARNING "qrencode or convert not found: the feedback tab's picture still shows "
                      "${VELQOR_DEFAULT_CONTACT_EMAIL}")
    endif()
  endif()

  foreach(f IN LISTS files)
    if(f STREQUAL "support.js" OR f STREQUAL "index.html")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src}/${f})
      file(READ ${src}/${f} text)
      if(f STREQUAL "support.js")
        string(REPLACE "'${VELQOR_DEFAULT_FEEDBACK_ORIGIN}'" "'${VELQOR_FEEDBACK_ORIGIN}'" text "${text}")
        string(REPLACE "'${VELQOR_DEFAULT_CONTACT_EMAIL}'" "'${VELQOR_CONTACT_EMAIL}'" text "${text}")
      else()
        string(REGEX REPLACE "connect-src 'self'[^;\"]*" "connect-src 'self' ${VELQOR_FEEDBACK_ORIGIN}"
               text "${text}")
      endif()
      file(WRITE ${dst}/${f}.tmp "${text}")
      file(COPY_FILE ${dst}/${f}.tmp ${dst}/${f} ONLY_IF_DIFFERENT)
      file(REMOVE ${dst}/${f}.tmp)
    elseif(f STREQUAL "assets/ovk-qr.jpg" AND remake_qr)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src}/${f})
      file(MAKE_DIRECTORY ${dst}/assets)
      set(png ${CMAKE_CURRENT_BINARY_DIR}/ovk-qr-new.png)
      set(jpg ${CMAKE_CURRENT_BINARY_DIR}/ovk-qr-new.jpg)
      execute_process(
        COMMAND ${VELQOR_QRENCODE} -l M -s 8 -m 4 -o ${png} "mailto:${VELQOR_CONTACT_EMAIL}"
        COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND ${VELQOR_CONVERT} ${png} -strip -quality 92 ${jpg}
                      COMMAND_ERROR_IS_FATAL ANY)
      file(COPY_FILE ${jpg} ${dst}/${f} ONLY_IF_DIFFERENT)
      file(REMOVE ${png} ${jpg})
    else()
      configure_file(${src}/${f} ${dst}/${f} COPYONLY)
    endif()
  endforeach()
endfunction()
