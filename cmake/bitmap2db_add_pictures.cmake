# bitmap2db_add_pictures(<name> [OUTPUT_DIRECTORY <dir>] [PREVIEW] PICTURES <file>...)
#
# Makes the target <name>, built by all, that checks each picture with
# bitmap2db-check and converts it into <dir>/<stem>.inc (and with PREVIEW
# draws it into <dir>/<stem>.svg), where <stem> is the picture's file name
# without its extension and <dir> is by default the current binary folder's
# pictures/. Sets <name>_LISTINGS to the listings' full paths.
#
# Run as a script (cmake -P), this file is the step that writes one file:
# PROGRAM [-f FORMAT] < INPUT > OUTPUT.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  # Written aside and renamed, so that a failed run leaves no OUTPUT.
  set(partial ${OUTPUT}.partial)
  if(DEFINED FORMAT)
    set(options -f ${FORMAT})
  endif()
  execute_process(COMMAND ${PROGRAM} ${options} INPUT_FILE ${INPUT} OUTPUT_FILE ${partial} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE ${partial})
    message(FATAL_ERROR "${PROGRAM} failed (${status}) on ${INPUT}")
  endif()
  file(RENAME ${partial} ${OUTPUT})
  return()
endif()

function(bitmap2db_add_pictures name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PREVIEW" "OUTPUT_DIRECTORY" "PICTURES")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_PICTURES)
    message(FATAL_ERROR "bitmap2db_add_pictures(${name}): usage: bitmap2db_add_pictures(<name> "
                        "[OUTPUT_DIRECTORY <dir>] [PREVIEW] PICTURES <file>...)")
  endif()
  if(NOT DEFINED arg_OUTPUT_DIRECTORY)
    set(arg_OUTPUT_DIRECTORY pictures)
  endif()
  cmake_path(ABSOLUTE_PATH arg_OUTPUT_DIRECTORY BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)
  file(MAKE_DIRECTORY ${arg_OUTPUT_DIRECTORY})
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_FILE})

  set(listings "")
  set(outputs "")
  foreach(picture IN LISTS arg_PICTURES)
    cmake_path(ABSOLUTE_PATH picture BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    # The last extension only, as Make's %.inc: %.txt takes it.
    cmake_path(GET picture STEM LAST_ONLY stem)
    set(listing ${arg_OUTPUT_DIRECTORY}/${stem}.inc)
    if(DEFINED "picture_of_${stem}")
      message(FATAL_ERROR "bitmap2db_add_pictures(${name}): ${picture_of_${stem}} and ${picture} "
                          "would both be converted into ${listing}")
    endif()
    set("picture_of_${stem}" ${picture})

    cmake_path(RELATIVE_PATH picture BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE shown)
    # Each step first removes what it makes: after a failure, no older file
    # is left to be taken for the picture's.
    add_custom_command(OUTPUT ${listing}
      COMMAND ${CMAKE_COMMAND} -E rm -f ${listing}
      COMMAND bitmap2db::bitmap2db-check ${picture}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:bitmap2db::bitmap2db> -DINPUT=${picture} -DOUTPUT=${listing}
              -P ${script}
      DEPENDS ${picture} bitmap2db::bitmap2db-check bitmap2db::bitmap2db
      COMMENT "Checking and converting picture ${shown}"
      VERBATIM)
    list(APPEND listings ${listing})
    list(APPEND outputs ${listing})
    if(arg_PREVIEW)
      set(preview ${arg_OUTPUT_DIRECTORY}/${stem}.svg)
      add_custom_command(OUTPUT ${preview}
        COMMAND ${CMAKE_COMMAND} -E rm -f ${preview}
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:bitmap2db::db2bitmap> -DFORMAT=svg -DINPUT=${listing}
                -DOUTPUT=${preview} -P ${script}
        DEPENDS ${listing} bitmap2db::db2bitmap
        COMMENT "Drawing a preview of picture ${shown}"
        VERBATIM)
      list(APPEND outputs ${preview})
    endif()
  endforeach()
  add_custom_target(${name} ALL DEPENDS ${outputs})
  set(${name}_LISTINGS ${listings} PARENT_SCOPE)
endfunction()
