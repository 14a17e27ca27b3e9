# bitmap2db_add_pictures(<name> [OUTPUT_DIRECTORY <dir>] [PREVIEW] [IMAGE_OPTIONS <arg>...]
#                        PICTURES <file>...)
#
# Makes the target <name>, built by all, that checks each picture with
# bitmap2db-check and converts it into <dir>/<stem>.inc (and with PREVIEW
# draws it into <dir>/<stem>.svg), where <stem> is the picture's file name
# without its last extension and <dir> is by default the current binary
# folder's pictures/. An image among the pictures (.png, .bmp, .pbm, .pgm or
# .ppm, in any case) is first read by img2bitmap, given IMAGE_OPTIONS (such
# as -t 40 -i), into <dir>/<image>.txt, <image> its whole file name, the
# picture then checked: logo.png gives logo.png.inc. Sets <name>_LISTINGS to
# the listings' full paths.

# One step of a picture's way through the build: the program run, as a
# target, with its arguments, makes the output from the input, and runs
# again when either changes. Each file is made by one step of one call: a
# second is an error naming the pictures of both.
function(_bitmap2db_add_step name picture output input program)
  cmake_parse_arguments(PARSE_ARGV 5 step "" "COMMENT" "ARGUMENTS")
  get_property(made_for GLOBAL PROPERTY "_bitmap2db_made ${output}")
  if(made_for)
    message(FATAL_ERROR "bitmap2db_add_pictures(${name}): ${made_for} and ${picture} would both be made into "
                        "${output}")
  endif()
  set_property(GLOBAL PROPERTY "_bitmap2db_made ${output}" "${picture}")
  # A Makefile generator says a step's comment by running cmake, a process
  # more for each file than the step itself; so it says none, not even the
  # one it would make up.
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(step_COMMENT "")
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${program} ${step_ARGUMENTS}
    DEPENDS ${input} ${program}
    COMMENT "${step_COMMENT}"
    VERBATIM)
endfunction()

function(bitmap2db_add_pictures name)
  set(usage "usage: bitmap2db_add_pictures(<name> [OUTPUT_DIRECTORY <dir>] [PREVIEW] [IMAGE_OPTIONS <arg>...] \
PICTURES <file>...)")
  cmake_parse_arguments(PARSE_ARGV 1 arg "PREVIEW" "OUTPUT_DIRECTORY" "IMAGE_OPTIONS;PICTURES")
  if(DEFINED arg_UNPARSED_ARGUMENTS)
    list(JOIN arg_UNPARSED_ARGUMENTS " " unknown)
    message(FATAL_ERROR "bitmap2db_add_pictures(${name}): unknown argument ${unknown}; ${usage}")
  endif()
  if(DEFINED arg_KEYWORDS_MISSING_VALUES)
    list(JOIN arg_KEYWORDS_MISSING_VALUES " and " keywords)
    message(FATAL_ERROR "bitmap2db_add_pictures(${name}): ${keywords} without a value; ${usage}")
  endif()
  if(NOT arg_PICTURES)
    message(FATAL_ERROR "bitmap2db_add_pictures(${name}): no PICTURES; ${usage}")
  endif()
  if(NOT DEFINED arg_OUTPUT_DIRECTORY)
    set(arg_OUTPUT_DIRECTORY pictures)
  endif()
  cmake_path(ABSOLUTE_PATH arg_OUTPUT_DIRECTORY BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)
  file(MAKE_DIRECTORY ${arg_OUTPUT_DIRECTORY})

  set(listings "")
  set(outputs "")
  foreach(picture IN LISTS arg_PICTURES)
    cmake_path(ABSOLUTE_PATH picture BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    # A picture that another step of this build makes is there only then.
    get_source_file_property(generated ${picture} GENERATED)
    if(NOT EXISTS ${picture} AND NOT generated)
      message(FATAL_ERROR "bitmap2db_add_pictures(${name}): no picture ${picture}")
    endif()
    cmake_path(RELATIVE_PATH picture BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE shown)
    cmake_path(GET picture EXTENSION LAST_ONLY extension)
    string(TOLOWER "${extension}" extension)
    string(REGEX MATCH "^\\.(png|bmp|pbm|pgm|ppm)$" image "${extension}")
    if(image)
      # What is made of an image is named after the whole image, logo.png's
      # picture logo.png.txt, as no picture drawn by hand is named, even
      # in a folder of the source tree; the Make rules name it so too.
      cmake_path(GET picture FILENAME stem)
    else()
      # The last extension only, as Make's %.inc: %.txt takes it.
      cmake_path(GET picture STEM LAST_ONLY stem)
    endif()
    # Appended, so that a folder given with a slash at its end names each
    # file as it is named without one.
    cmake_path(APPEND arg_OUTPUT_DIRECTORY ${stem}.inc OUTPUT_VARIABLE listing)
    cmake_path(APPEND arg_OUTPUT_DIRECTORY ${stem}.svg OUTPUT_VARIABLE preview)

    set(text ${picture})
    if(image)
      cmake_path(APPEND arg_OUTPUT_DIRECTORY ${stem}.txt OUTPUT_VARIABLE text)
      # An image img2bitmap refuses leaves nothing made of an older one.
      # The options go first, so that its own -o is the one that counts.
      set(made --remove=${text} --remove=${listing})
      if(arg_PREVIEW)
        list(APPEND made --remove=${preview})
      endif()
      _bitmap2db_add_step(${name} ${picture} ${text} ${picture} bitmap2db::img2bitmap
                          ARGUMENTS ${arg_IMAGE_OPTIONS} -o ${text} ${made} ${picture}
                          COMMENT "Reading image ${shown}")
    endif()
    # A picture with a warning leaves no listing, and no preview of an
    # older one either.
    set(check -o ${listing})
    if(arg_PREVIEW)
      list(APPEND check --remove ${preview})
    endif()
    _bitmap2db_add_step(${name} ${picture} ${listing} ${text} bitmap2db::bitmap2db-check
                        ARGUMENTS ${check} ${text} COMMENT "Checking and converting picture ${shown}")
    list(APPEND listings ${listing})
    list(APPEND outputs ${listing})
    if(arg_PREVIEW)
      _bitmap2db_add_step(${name} ${picture} ${preview} ${listing} bitmap2db::db2bitmap
                          ARGUMENTS -f svg -o ${preview} ${listing} COMMENT "Drawing a preview of picture ${shown}")
      list(APPEND outputs ${preview})
    endif()
  endforeach()
  add_custom_target(${name} ALL DEPENDS ${outputs})
  set(${name}_LISTINGS ${listings} PARENT_SCOPE)
endfunction()
