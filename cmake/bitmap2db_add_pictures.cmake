# bitmap2db_add_pictures(<name> [OUTPUT_DIRECTORY <dir>] [PREVIEW] [FORMAT <format>]
#                        [SIZE <W>x<H>] [LAYOUT <layout>] [IMAGE_OPTIONS <arg>...]
#                        [SHEET <image> FRAMES <frame>... | SHEET <image> FRAMES <count> LABEL <label>]
#                        [PICTURES <file>...])
#
# Makes the target <name>, built by all, that checks each picture with
# bitmap2db-check and converts it into <dir>/<stem><suffix> (and with
# PREVIEW draws it into <dir>/<stem>.svg), where <stem> is the picture's file
# name without its last extension and <dir> is by default the current binary
# folder's pictures/. FORMAT is one that bitmap2db-check -f writes, db by
# default, with the suffix that the checker's table of formats,
# listing_formats.def beside this file, gives it: .inc for db. SIZE and
# LAYOUT are given to every program the call runs as --size and --layout,
# checked at configure time by the programs' own rules, read from
# layout.h beside this file. An image
# among the pictures (.png, .bmp, .pbm, .pgm or .ppm, in any case) is first
# read by img2bitmap, given IMAGE_OPTIONS (such as -t 40 -i), into
# <dir>/<image>.txt, <image> its whole file name, the picture then
# checked: logo.png gives logo.png.inc. The frames of a SHEET,
# counted from 0, are read in the same way, each into the picture
# <dir>/<frame>.<image>.txt and the listing <dir>/<frame><suffix>: SHEET
# hero.png FRAMES idle walk gives idle.inc of frame 0 and walk.inc of frame
# 1. SHEET walk.png FRAMES 8 LABEL walk reads the first 8 frames in one
# img2bitmap run into <dir>/walk<N>.walk.png.txt and writes them all into
# the one listing <dir>/walk<suffix>, each after its label, walk0 to walk7.
# A step that fails leaves every file as it was, older than what it is
# made of, so the next build runs it again. Two things made into one file,
# or a file made that a call reads, are an error at configure time. Sets
# <name>_LISTINGS to the listings' full paths.

# Whether a file is an image, told by its extension in any case, or a
# picture drawn as text.
function(_bitmap2db_kind file kind)
  cmake_path(GET file EXTENSION LAST_ONLY extension)
  string(TOLOWER "${extension}" extension)
  if(extension MATCHES "^\\.(png|bmp|pbm|pgm|ppm)$")
    set(${kind} image PARENT_SCOPE)
  else()
    set(${kind} picture PARENT_SCOPE)
  endif()
endfunction()

# A file that a call reads, as what it is read: no step makes it.
function(_bitmap2db_read name file what)
  get_property(made_for GLOBAL PROPERTY "_bitmap2db_made ${file}")
  if(made_for)
    message(FATAL_ERROR "bitmap2db_add_pictures(${name}): ${made_for} would be made into ${file}, ${what}")
  endif()
  set_property(GLOBAL PROPERTY "_bitmap2db_read ${file}" "${what}")
endfunction()

# A file made by one step of one call, and read by none: a second is an
# error naming both.
function(_bitmap2db_claim name picture output)
  get_property(made_for GLOBAL PROPERTY "_bitmap2db_made ${output}")
  if(made_for)
    message(FATAL_ERROR "bitmap2db_add_pictures(${name}): ${made_for} and ${picture} would both be made into "
                        "${output}")
  endif()
  get_property(read_as GLOBAL PROPERTY "_bitmap2db_read ${output}")
  if(read_as)
    message(FATAL_ERROR "bitmap2db_add_pictures(${name}): ${picture} would be made into ${output}, ${read_as}")
  endif()
  set_property(GLOBAL PROPERTY "_bitmap2db_made ${output}" "${picture}")
endfunction()

# One step of a picture's way through the build: the program run, as a
# target, with its arguments, makes the output from the inputs, and runs
# again when any changes; THEN, a second program with its arguments, runs
# after it in the same step, which also makes the files ALSO names, claimed
# by the caller.
function(_bitmap2db_add_step name picture output inputs program)
  cmake_parse_arguments(PARSE_ARGV 5 step "" "COMMENT" "ARGUMENTS;ALSO;THEN")
  _bitmap2db_claim(${name} "${picture}" ${output})
  # A Makefile generator says a step's comment by running cmake, a process
  # more for each file than the step itself; so it says none, not even the
  # one it would make up.
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(step_COMMENT "")
  endif()
  set(then "")
  set(then_program "")
  if(step_THEN)
    set(then COMMAND ${step_THEN})
    list(GET step_THEN 0 then_program)
  endif()
  # Every path given is a full one, so the step runs where make itself
  # runs, the top of the build: a Makefile generator starts the program
  # itself there, and no shell to change folders first.
  add_custom_command(OUTPUT ${output}
    BYPRODUCTS ${step_ALSO}
    COMMAND ${program} ${step_ARGUMENTS}
    ${then}
    DEPENDS ${inputs} ${program} ${then_program}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "${step_COMMENT}"
    VERBATIM)
endfunction()

# A file of the programs' own that this one reads their rules from: beside
# it in the package, in its folder of the source tree; read again when it
# changes.
function(_bitmap2db_programs_file name folder path)
  set(file ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${name})
  if(NOT EXISTS ${file})
    set(file ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../${folder}/${name})
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  set(${path} ${file} PARENT_SCOPE)
endfunction()

# The formats that bitmap2db-check -f writes and the suffix of each one's
# listings, read from the checker's own table as this file is included.
# Kept for the whole build, as the function is, whichever folder calls it.
function(_bitmap2db_read_formats)
  _bitmap2db_programs_file(listing_formats.def checker table)
  file(STRINGS ${table} lines REGEX "^LISTING_FORMAT")
  set(formats "")
  set(suffixes "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^LISTING_FORMAT\\(\"([a-z0-9]+)\", \"(\\.[a-z0-9]+)\"\\)$")
      message(FATAL_ERROR "${table}: no format in the line ${line}")
    endif()
    list(APPEND formats ${CMAKE_MATCH_1})
    list(APPEND suffixes ${CMAKE_MATCH_2})
  endforeach()
  set_property(GLOBAL PROPERTY _bitmap2db_formats ${formats})
  set_property(GLOBAL PROPERTY _bitmap2db_suffixes ${suffixes})
endfunction()
_bitmap2db_read_formats()

# The layouts --layout takes and the largest side --size does, read in the
# same way from the programs' own header, so that a call is refused at
# configure time by the rule its programs apply.
function(_bitmap2db_read_layouts)
  _bitmap2db_programs_file(layout.h picture header)
  file(READ ${header} text)
  if(NOT text MATCHES "MAX_PICTURE_SIDE = ([0-9]+);")
    message(FATAL_ERROR "${header}: no MAX_PICTURE_SIDE")
  endif()
  set_property(GLOBAL PROPERTY _bitmap2db_max_side ${CMAKE_MATCH_1})
  if(NOT text MATCHES "LAYOUT_NAMES\\[\\] = {([^;]*)};")
    message(FATAL_ERROR "${header}: no LAYOUT_NAMES")
  endif()
  string(REGEX MATCHALL "\"[a-z0-9-]+\"" names "${CMAKE_MATCH_1}")
  list(TRANSFORM names REPLACE "\"" "")
  if(NOT names)
    message(FATAL_ERROR "${header}: no layout in LAYOUT_NAMES")
  endif()
  set_property(GLOBAL PROPERTY _bitmap2db_layouts ${names})
endfunction()
_bitmap2db_read_layouts()

# The formats, the suffix of each one's listings, and the formats as an
# error names them; the Make rules are given the same table as they are
# installed.
function(_bitmap2db_formats formats suffixes shown)
  get_property(names GLOBAL PROPERTY _bitmap2db_formats)
  get_property(listing_suffixes GLOBAL PROPERTY _bitmap2db_suffixes)
  set(${formats} ${names} PARENT_SCOPE)
  set(${suffixes} ${listing_suffixes} PARENT_SCOPE)
  list(POP_BACK names last)
  list(JOIN names ", " first)
  set(${shown} "${first} and ${last}" PARENT_SCOPE)
endfunction()

# One picture of the call: <stem>'s listing, and its preview when asked,
# made of <text>, which img2bitmap first reads out of <source> when it is an
# image, by the arguments in read_options. <what> names it in an error, and
# shown_as, before its path, as the build goes.
macro(_bitmap2db_add_picture what_ source_ stem_ text_)
  set(source "${source_}")
  cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE shown)
  string(PREPEND shown "${shown_as}")
  # Appended, so that a folder given with a slash at its end names each
  # file as it is named without one.
  cmake_path(APPEND arg_OUTPUT_DIRECTORY ${stem_}${suffix} OUTPUT_VARIABLE listing)
  cmake_path(APPEND arg_OUTPUT_DIRECTORY ${stem_}.svg OUTPUT_VARIABLE preview)
  if(NOT "${text_}" STREQUAL "${source_}")
    # The options go first, so that its own -o is the one that counts.
    _bitmap2db_add_step(${name} "${what_}" ${text_} ${source_} bitmap2db::img2bitmap
                        ARGUMENTS ${size_options} ${arg_IMAGE_OPTIONS} ${read_options} -o ${text_} ${source_}
                        COMMENT "Reading image ${shown}")
  endif()
  _bitmap2db_add_step(${name} "${what_}" ${listing} ${text_} bitmap2db::bitmap2db-check
                      ARGUMENTS -o ${listing} ${format_options} ${size_options} ${layout_options} ${text_}
                      COMMENT "Checking and converting picture ${shown}")
  list(APPEND listings ${listing})
  list(APPEND outputs ${listing})
  if(arg_PREVIEW)
    _bitmap2db_add_step(${name} "${what_}" ${preview} ${listing} bitmap2db::db2bitmap
                        ARGUMENTS ${draw_options} ${size_options} ${layout_options} -f svg -o ${preview} ${listing}
                        COMMENT "Drawing a preview of picture ${shown}")
    list(APPEND outputs ${preview})
  endif()
endmacro()

# The first <count> frames of the sheet, read by one img2bitmap --frames run
# into <dir>/<label><N>.<image>.txt, and all of them written into the one
# listing <dir>/<label><suffix> by one bitmap2db-check run, each after its
# label, <label>0 on; with PREVIEW each is drawn from it, by its label,
# into <dir>/<label><N>.svg.
macro(_bitmap2db_add_sheet sheet_ count_ label_)
  set(sheet "${sheet_}")
  cmake_path(GET sheet FILENAME image)
  cmake_path(RELATIVE_PATH sheet BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE shown)
  cmake_path(APPEND arg_OUTPUT_DIRECTORY ${label_}${suffix} OUTPUT_VARIABLE listing)
  # A % of the folder's or the sheet's is a % of the name, not the
  # number's place.
  string(REPLACE "%" "%%" folder "${arg_OUTPUT_DIRECTORY}/${label_}")
  string(REPLACE "%" "%%" pattern "${image}")
  set(pattern "${folder}%d.${pattern}.txt")
  set(texts "")
  math(EXPR last "${count_} - 1")
  foreach(number RANGE ${last})
    cmake_path(APPEND arg_OUTPUT_DIRECTORY ${label_}${number}.${image}.txt OUTPUT_VARIABLE text)
    _bitmap2db_claim(${name} "frame ${number} of ${sheet_}" ${text})
    list(APPEND texts ${text})
  endforeach()
  # Raw bytes have no labels: the frames' bytes follow each other.
  set(label_options --label=${label_}%d)
  if(arg_FORMAT STREQUAL "bin")
    set(label_options "")
  endif()
  # One step of the two runs, as a rule written by hand would be: the
  # frames' pictures are made on the way, none when a frame is refused.
  _bitmap2db_add_step(${name} "the frames of ${sheet_}" ${listing} ${sheet_} bitmap2db::img2bitmap
                      ALSO ${texts}
                      ARGUMENTS ${size_options} ${arg_IMAGE_OPTIONS} --frames=${count_} -o ${pattern} ${sheet_}
                      THEN bitmap2db::bitmap2db-check -o ${listing} ${format_options} ${size_options}
                           ${layout_options} ${label_options} ${texts}
                      COMMENT "Reading and converting ${count_} frames of ${shown}")
  list(APPEND listings ${listing})
  list(APPEND outputs ${listing})
  if(arg_PREVIEW)
    foreach(number RANGE ${last})
      cmake_path(APPEND arg_OUTPUT_DIRECTORY ${label_}${number}.svg OUTPUT_VARIABLE preview)
      _bitmap2db_add_step(${name} "frame ${number} of ${sheet_}" ${preview} ${listing} bitmap2db::db2bitmap
                          ARGUMENTS ${size_options} ${layout_options} -l ${label_}${number} -f svg -o ${preview}
                                    ${listing}
                          COMMENT "Drawing a preview of frame ${number} of ${shown}")
      list(APPEND outputs ${preview})
    endforeach()
  endif()
endmacro()

# SIZE and LAYOUT, checked as the programs check --size and --layout, into
# the options each program of the call is given; none without them.
function(_bitmap2db_size_and_layout name format size_options layout_options)
  set(size "")
  if(DEFINED arg_SIZE)
    get_property(max GLOBAL PROPERTY _bitmap2db_max_side)
    if(NOT arg_SIZE MATCHES "^([0-9]+)x([0-9]+)$" OR CMAKE_MATCH_1 LESS 1 OR CMAKE_MATCH_1 GREATER max
       OR CMAKE_MATCH_2 LESS 1 OR CMAKE_MATCH_2 GREATER max)
      message(FATAL_ERROR "bitmap2db_add_pictures(${name}): SIZE ${arg_SIZE}: WxH, each side a number of cells "
                          "from 1 to ${max}")
    endif()
    set(size --size=${arg_SIZE})
  endif()
  set(layout "")
  if(DEFINED arg_LAYOUT)
    get_property(layouts GLOBAL PROPERTY _bitmap2db_layouts)
    if(NOT arg_LAYOUT IN_LIST layouts)
      list(POP_BACK layouts last)
      list(JOIN layouts ", " first)
      message(FATAL_ERROR "bitmap2db_add_pictures(${name}): unknown LAYOUT ${arg_LAYOUT}; the layouts are ${first} "
                          "and ${last}")
    endif()
    # An XBM has one layout, and says so by its format alone.
    if(format STREQUAL "xbm" AND NOT arg_LAYOUT STREQUAL "rows-lsb")
      message(FATAL_ERROR "bitmap2db_add_pictures(${name}): LAYOUT ${arg_LAYOUT} with FORMAT xbm: an XBM is always "
                          "in rows-lsb")
    endif()
    set(layout --layout=${arg_LAYOUT})
  endif()
  set(${size_options} ${size} PARENT_SCOPE)
  set(${layout_options} ${layout} PARENT_SCOPE)
endfunction()

function(bitmap2db_add_pictures name)
  set(usage "usage: bitmap2db_add_pictures(<name> [OUTPUT_DIRECTORY <dir>] [PREVIEW] [FORMAT <format>] \
[SIZE <W>x<H>] [LAYOUT <layout>] [IMAGE_OPTIONS <arg>...] \
[SHEET <image> FRAMES <frame>... | SHEET <image> FRAMES <count> LABEL <label>] [PICTURES <file>...])")
  cmake_parse_arguments(PARSE_ARGV 1 arg "PREVIEW" "OUTPUT_DIRECTORY;FORMAT;SIZE;LAYOUT;LABEL"
                        "IMAGE_OPTIONS;SHEET;FRAMES;PICTURES")
  if(DEFINED arg_UNPARSED_ARGUMENTS)
    list(JOIN arg_UNPARSED_ARGUMENTS " " unknown)
    message(FATAL_ERROR "bitmap2db_add_pictures(${name}): unknown argument ${unknown}; ${usage}")
  endif()
  if(DEFINED arg_KEYWORDS_MISSING_VALUES)
    list(JOIN arg_KEYWORDS_MISSING_VALUES " and " keywords)
    message(FATAL_ERROR "bitmap2db_add_pictures(${name}): ${keywords} without a value; ${usage}")
  endif()
  if(NOT arg_PICTURES AND NOT arg_SHEET)
    message(FATAL_ERROR "bitmap2db_add_pictures(${name}): no PICTURES and no SHEET; ${usage}")
  endif()
  list(LENGTH arg_SHEET sheets)
  if(sheets GREATER 1)
    list(JOIN arg_SHEET " and " sheets)
    message(FATAL_ERROR "bitmap2db_add_pictures(${name}): SHEET ${sheets}: one sheet a call; ${usage}")
  endif()
  if(arg_SHEET AND NOT DEFINED arg_FRAMES)
    message(FATAL_ERROR "bitmap2db_add_pictures(${name}): SHEET without FRAMES; ${usage}")
  endif()
  if(DEFINED arg_FRAMES AND NOT arg_SHEET)
    message(FATAL_ERROR "bitmap2db_add_pictures(${name}): FRAMES without a SHEET; ${usage}")
  endif()
  # A count of frames, which go into one listing after their labels, or
  # the frames' names, each into a listing of its own.
  if(DEFINED arg_LABEL)
    if(NOT arg_SHEET)
      message(FATAL_ERROR "bitmap2db_add_pictures(${name}): LABEL without a SHEET; ${usage}")
    endif()
    if(NOT arg_FRAMES MATCHES "^[1-9][0-9]*$")
      list(JOIN arg_FRAMES " " frames)
      message(FATAL_ERROR "bitmap2db_add_pictures(${name}): FRAMES ${frames} with LABEL: the number of frames, "
                          "1 or more; ${usage}")
    endif()
    # One listing of them all, each frame after its label.
    if(arg_FORMAT STREQUAL "xbm")
      message(FATAL_ERROR "bitmap2db_add_pictures(${name}): LABEL with FORMAT xbm: an XBM holds one picture; "
                          "FORMAT c LAYOUT rows-lsb holds several")
    endif()
    if(arg_FORMAT STREQUAL "bin" AND arg_PREVIEW)
      message(FATAL_ERROR "bitmap2db_add_pictures(${name}): PREVIEW with LABEL and FORMAT bin: raw bytes have no "
                          "labels to draw each frame by")
    endif()
    if(arg_LABEL MATCHES "[/\\%]")
      message(FATAL_ERROR "bitmap2db_add_pictures(${name}): LABEL ${arg_LABEL}: a label is a file name, without "
                          "a folder or a %; ${usage}")
    endif()
  endif()
  # Without FORMAT the checker is given none, and writes its own default.
  set(format_options "")
  if(DEFINED arg_FORMAT)
    set(format_options -f ${arg_FORMAT})
  else()
    set(arg_FORMAT db)
  endif()
  _bitmap2db_formats(formats suffixes shown)
  list(FIND formats "${arg_FORMAT}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "bitmap2db_add_pictures(${name}): unknown FORMAT ${arg_FORMAT}; the formats are ${shown}")
  endif()
  list(GET suffixes ${at} suffix)
  _bitmap2db_size_and_layout(${name} ${arg_FORMAT} size_options layout_options)
  set(draw_options "")
  if(arg_FORMAT STREQUAL "bin")
    set(draw_options -b)
  endif()
  if(NOT DEFINED arg_OUTPUT_DIRECTORY)
    set(arg_OUTPUT_DIRECTORY pictures)
  endif()
  cmake_path(ABSOLUTE_PATH arg_OUTPUT_DIRECTORY BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)
  file(MAKE_DIRECTORY ${arg_OUTPUT_DIRECTORY})

  set(listings "")
  set(outputs "")
  if(arg_SHEET)
    cmake_path(ABSOLUTE_PATH arg_SHEET BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  endif()
  foreach(picture IN LISTS arg_SHEET arg_PICTURES)
    cmake_path(ABSOLUTE_PATH picture BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    # A picture that another step of this build makes is there only then.
    get_source_file_property(generated ${picture} GENERATED)
    if(NOT EXISTS ${picture} AND NOT generated)
      message(FATAL_ERROR "bitmap2db_add_pictures(${name}): no picture ${picture}")
    endif()
    _bitmap2db_kind(${picture} kind)
    if(picture STREQUAL "${arg_SHEET}")
      set(kind sheet)
    endif()
    _bitmap2db_read(${name} ${picture} "the ${kind} ${picture}")
  endforeach()
  if(arg_SHEET AND DEFINED arg_LABEL)
    _bitmap2db_add_sheet(${arg_SHEET} ${arg_FRAMES} ${arg_LABEL})
  elseif(arg_SHEET)
    cmake_path(GET arg_SHEET FILENAME image)
    set(number 0)
    foreach(frame IN LISTS arg_FRAMES)
      # A name, not a path: its files stand in the folder of the others.
      if(frame MATCHES "[/\\]")
        message(FATAL_ERROR "bitmap2db_add_pictures(${name}): FRAMES ${frame}: a frame's name is a file name, "
                            "without a folder; ${usage}")
      endif()
      # Named after the frame and the whole sheet, a name that ends as the
      # picture of an image does, which no picture drawn by hand has.
      cmake_path(APPEND arg_OUTPUT_DIRECTORY ${frame}.${image}.txt OUTPUT_VARIABLE text)
      set(read_options --frame=${number})
      set(shown_as "frame ${number} of ")
      _bitmap2db_add_picture("frame ${number} of ${arg_SHEET}" ${arg_SHEET} ${frame} ${text})
      math(EXPR number "${number} + 1")
    endforeach()
  endif()
  set(read_options "")
  set(shown_as "")
  foreach(picture IN LISTS arg_PICTURES)
    cmake_path(ABSOLUTE_PATH picture BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    _bitmap2db_kind(${picture} kind)
    if(kind STREQUAL "image")
      # What is made of an image is named after the whole image, logo.png's
      # picture logo.png.txt, as no picture drawn by hand is named, even
      # in a folder of the source tree; the Make rules name it so too.
      cmake_path(GET picture FILENAME stem)
      cmake_path(APPEND arg_OUTPUT_DIRECTORY ${stem}.txt OUTPUT_VARIABLE text)
    else()
      # The last extension only, as Make's %.inc: %.txt takes it.
      cmake_path(GET picture STEM LAST_ONLY stem)
      set(text ${picture})
    endif()
    _bitmap2db_add_picture(${picture} ${picture} ${stem} ${text})
  endforeach()
  add_custom_target(${name} ALL DEPENDS ${outputs})
  set(${name}_LISTINGS ${listings} PARENT_SCOPE)
endfunction()
